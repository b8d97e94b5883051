// The turtle's arrowhead. DrawMarker saves the box under it and draws it;
// EraseMarker puts the saved box back. MarkerShown says which was last.
//
// The interpreter draws the marker after every turn and move, but a screen
// is only looked at now and then (a present, a key wait, an overlay, a
// picture, the end of a line). So its marker is only recorded as due, and
// drawn when the screen is about to be seen; erasing a due marker that never
// reached the screen costs nothing. At every such moment the screen is the
// one that drawing at once would have given.
#pragma once

#include "state/globals.h"

void DrawMarker();

// EraseMarker for a marker on the screen, or due somewhere else.
void EraseShownMarker();

// Inline, since the interpreter erases before every turn and move: a marker
// still due where the turtle stands never reached the screen, and is only
// forgotten.
inline void EraseMarker() {
    TurtleState& turtle = G().turtle;
    if (!turtle.MarkerShown) return;
    DueMarker& pending = G().dueMarker;
    if (pending.due && pending.x == turtle.X && pending.y == turtle.Y) {
        turtle.MarkerShown = false;
        pending.due = false;
        return;
    }
    EraseShownMarker();
}

// The interpreter's DrawMarker: the marker is due, drawn by ShowDueMarker;
// with G().eagerMarker, the reference, it is drawn at once as DrawMarker does.
void DrawMarkerWhenSeen();

// Draws a due marker now. Whatever is about to look at the screen calls it
// first; run control does so before the back end shows the screen.
void ShowDueMarker();
