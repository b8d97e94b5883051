// Going back through the last line on the page, and pointing at a pixel:
// the page's timeline asks for the screen after any command of the line
// (src/web/page_review.cpp's exports), which the canvas shows until the
// program shows its own again; and a click's answer, drawn by the core, is
// told to the page, which marks the command in its editor.
#pragma once

class WebBackend;

// The back end whose canvas the timeline's screens go to, and the click's
// answers told to the page.
void InstallPageReview(WebBackend& backend);
