// Save animation: the session's lines run again on the headless back end's
// made-up clock, with the page's own run put aside and its mirror silenced,
// and the frames handed to the page, which writes the GIF (omggif) as they
// come. The browser has its turn every few milliseconds meanwhile, with the
// progress, and the learner may cancel.
#pragma once

#include <vector>

#include "web/page_mirror.h"

// The animation of the lines, made and handed to the page; the run's state
// and the scripts in the program's folder are as they were afterwards.
void SaveSessionAnimation(const std::vector<SessionLine>& lines);
