#include "programs/render_single.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/charset.h"
#include "platform/picture_file.h"
#include "programs/render_plan.h"

namespace {

std::string WithExtension(const std::string& script, const char* extension) {
    return std::filesystem::path(script).replace_extension(extension).string();
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Which of the files one render writes: the picture, the difference, the animation.
enum class Written { Picture, Difference, Animation };

const char* WhatIs(Written file) {
    return file == Written::Picture ? "the picture" : file == Written::Difference ? "the difference picture" : "the animation";
}

const char* OptionFor(Written file) {
    return file == Written::Picture ? "-o" : file == Written::Difference ? "--diff" : "--animate";
}

// The usage error for a file to write that is already another of the run.
std::string WouldReplace(Written file, const std::string& owner) {
    return std::string(WhatIs(file)) + " would replace " + owner + "; name another with " + OptionFor(file);
}

// Which named file the load's own file is, once it is known.
Written WrittenInPlaceOfScript(const std::string& picture, const std::string& diff) {
    if (!picture.empty() && IsTheScriptRun(picture)) return Written::Picture;
    return !diff.empty() && IsTheScriptRun(diff) ? Written::Difference : Written::Animation;
}

std::string Quoted(const std::string& text) { return "'" + TerminalText(text) + "'"; }

// Why a file to write is the script, the reference or another file to
// write, by what the files are on the disk, the default picture's name
// included; empty when none is.
std::string OutputClash(const RenderRequest& request, const std::string& output) {
    FileClaims claims;
    claims.Claim(request.script, "the script " + Quoted(request.script));
    claims.Claim(ScriptFileFor(request.script), "the script " + Quoted(request.script));
    if (!request.reference.empty()) claims.Claim(request.reference, "the reference " + Quoted(request.reference));
    const std::pair<const std::string*, Written> written[] = {
        {&output, Written::Picture}, {&request.diff, Written::Difference}, {&request.animation.output, Written::Animation}};
    for (const auto& [file, kind] : written) {
        if (file->empty()) continue;
        if (const std::string owner = claims.OwnerOf(*file); !owner.empty()) return WouldReplace(kind, owner);
        claims.Claim(*file, std::string(WhatIs(kind)) + " " + Quoted(*file));
    }
    return {};
}

// Every file to write can be written, looked at before the script runs;
// what a killed run left in their folders is cleared.
bool CanWriteOutputs(const RenderRequest& request, const std::string& output) {
    for (const std::string* file : {&output, &request.diff, &request.animation.output}) {
        if (file->empty()) continue;
        std::string error;
        if (!CanWriteFile(*file, error)) {
            std::fprintf(stderr, "turtle-render: cannot write %s: %s\n", Quoted(*file).c_str(), error.c_str());
            return false;
        }
        RemoveLeftPictureTemporaries(FolderOf(FollowLinks(*file)));
    }
    return true;
}

}  // namespace

// One script: what the single render prints, and its exit status.
int RenderOne(const CommandLine& commandLine, const RenderOptions& options) {
    RenderRequest request = RenderSettings(options);
    request.script = options.scripts.front();
    if (!commandLine.CheckLoadableName(request.script)) return ExitCodeOf(RenderResult::Unreadable);
    const bool svg = options.format.empty() ? EndsWith(options.output, ".svg") || (options.output.empty() && options.svgScreen)
                                            : options.format == "svg";
    // With --animate, the picture is written only when it is named.
    const bool animate = !options.animation.output.empty();
    const std::string output = !options.output.empty()          ? options.output
                               : animate || options.which.asked ? std::string()
                                                        : WithExtension(request.script, svg ? ".svg" : ".png");
    (svg ? request.svg : request.png) = output;
    request.reference = options.expect;
    request.diff = options.diff;
    request.animation = options.animation;
    request.recordPixelOwners = options.which.asked;
    // Before anything runs; then, once the load has opened the script, by
    // the file it opened.
    if (const std::string clash = OutputClash(request, output); !clash.empty()) return commandLine.UsageError(clash);
    if (!CanWriteOutputs(request, output)) return ExitCodeOf(RenderResult::Unreadable);
    const RenderOutcome outcome = RenderScript(request);
    if (outcome.replacesScript)
        return commandLine.UsageError(WouldReplace(WrittenInPlaceOfScript(output, options.diff),
                                                   "the script " + Quoted(request.script)));
    // The answer stands even when the script failed: it tells what was drawn.
    if (options.which.asked && outcome.result != RenderResult::Unreadable)
        std::printf("%s\n", TerminalText(WhichAnswer(request.script, options.which, kLoadCommandNumber)).c_str());
    // The report may quote the script's text, which is shown, never sent to
    // the terminal as it is.
    for (const std::string* line : {&outcome.report, &outcome.difference})
        if (!line->empty()) std::fprintf(stderr, "%s\n", TerminalText(*line).c_str());
    if (!outcome.failure.empty()) std::fprintf(stderr, "turtle-render: %s\n", TerminalText(outcome.failure).c_str());
    return ExitCodeOf(outcome.result);
}
