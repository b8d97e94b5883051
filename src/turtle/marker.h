#pragma once

// The turtle's arrowhead. DrawMarker saves the box under it and draws it;
// EraseMarker puts the saved box back. MarkerShown says which was last.
void DrawMarker();
void EraseMarker();
