// turtle-render SCRIPT: one script rendered as the command line asks, its
// files to write checked before it runs (none may be the script, the
// reference or another of them), and what the render says printed.
#pragma once

#include "programs/command_line.h"
#include "programs/render_options.h"

// The exit status of the render.
int RenderOne(const CommandLine& commandLine, const RenderOptions& options);
