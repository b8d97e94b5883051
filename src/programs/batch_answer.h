// A batch worker's answer for one script through its pipe: its length,
// then numbers, then texts with their lengths, so that no byte of a text
// can be mistaken for a separator.
#pragma once

#include <optional>
#include <string>

#include "programs/batch_summary.h"
#include "programs/render_job.h"

// The answer for the script's outcome, which took seconds of processor time.
std::string EncodeAnswer(const RenderOutcome& outcome, double seconds);

// Takes one whole answer off the front of what came through the pipe: false
// while it has not all come. Its row is empty when the answer was garbled.
bool TakeAnswer(std::string& data, std::optional<ScriptRow>& row);
