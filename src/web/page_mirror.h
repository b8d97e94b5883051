// What the page shows beside the canvas, told as it happens: each message
// the screen shows, the status after each line, the text of the help and
// list screens, the input row, and the lines run (for share links and the
// kept history).
#pragma once

// Sets the core's observers to tell the page (web/page.js) and words the
// help screen's about rows for the page.
void InstallPageMirror();
