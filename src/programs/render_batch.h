// A whole class in one command: the scripts of a plan (batch_plan.h)
// rendered by a few worker processes, each rendering script after script,
// with one CSV row per script (batch_summary.h).
#pragma once

#include "programs/batch_plan.h"

// Renders every script and returns the exit status of the worst result.
int RunBatch(const BatchRequest& request, const BatchPlan& plan);
