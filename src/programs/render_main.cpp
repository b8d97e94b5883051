// turtle-render: runs a script without a window, exactly as if "load SCRIPT"
// were the first line typed at the prompt, and saves the screen as a PNG or
// its lines as an SVG, compares it with a reference, or does all of that for
// a whole folder of scripts at once; for one script, it can also save the
// run as an animated GIF.
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/atomic_file.h"
#include "platform/charset.h"
#include "programs/command_line.h"
#include "programs/render_batch.h"
#include "programs/render_options.h"
#include "programs/render_single.h"

namespace {

int RenderClass(const CommandLine& commandLine, const RenderOptions& options) {
    BatchRequest request;
    request.scripts = options.scripts;
    request.outDir = options.outDir;
    request.expectDir = options.expectDir;
    request.expect = options.expect;
    if (!options.format.empty()) ReadFormats(options.format, true, request.png, request.svg);
    request.settings = RenderSettings(options);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    request.jobs = options.jobs != 0 ? options.jobs : static_cast<int>(processors > 0 ? processors : 1);
    request.timeoutSeconds = options.timeout;
    request.reportFile = options.report;
    BatchPlan plan;
    if (const std::string problem = PlanBatch(request, plan); !problem.empty())
        return commandLine.UsageError(TerminalText(problem));
    return RunBatch(request, plan);
}

}  // namespace

int main(int argc, char** argv) {
    RemoveTemporariesOnSignals();
    const CommandLine commandLine("turtle-render", kRenderUsage);
    RenderOptions options;
    if (const std::optional<int> done = ReadArguments(commandLine, argc, argv, options, ParseRenderArguments))
        return *done;
    return options.outDir.empty() ? RenderOne(commandLine, options) : RenderClass(commandLine, options);
}
