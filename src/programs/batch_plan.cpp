#include "programs/batch_plan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/charset.h"
#include "platform/picture_file.h"
#include "programs/render_plan.h"

namespace {

namespace fs = std::filesystem;

std::string NameOf(const std::string& script) { return fs::path(script).stem().string(); }

// The script's folder, from the root, without "." or "..".
fs::path ScriptFolder(const std::string& script) {
    std::error_code error;
    return fs::absolute(script, error).lexically_normal().parent_path();
}

fs::path CommonFolder(const fs::path& first, const fs::path& second) {
    fs::path common;
    for (auto a = first.begin(), b = second.begin(); a != first.end() && b != second.end() && *a == *b; ++a, ++b)
        common /= *a;
    return common;
}

// Each script's folder below the folder all of them share: empty when they
// all lie in one folder, so that the pictures then lie side by side.
std::vector<fs::path> MirroredFolders(const std::vector<std::string>& scripts) {
    std::vector<fs::path> folders;
    for (const std::string& script : scripts) folders.push_back(ScriptFolder(script));
    fs::path common = folders.empty() ? fs::path() : folders.front();
    for (const fs::path& folder : folders) common = CommonFolder(common, folder);
    for (fs::path& folder : folders) {
        folder = folder.lexically_relative(common);
        if (folder == ".") folder.clear();
    }
    return folders;
}

// The folder of the difference pictures, beside the pictures: "diff", or
// "diff-2" and so on when a pupil's folder has that name, so that no
// script's picture can have a difference picture's name.
std::string DifferenceFolder(const std::vector<fs::path>& folders) {
    std::set<std::string> taken;
    for (const fs::path& folder : folders)
        if (!folder.empty()) taken.insert(folder.begin()->string());
    std::string name = "diff";
    for (int number = 2; taken.count(name) != 0; ++number) name = "diff-" + std::to_string(number);
    return name;
}

std::string PathIn(const std::string& folder, const fs::path& below, const std::string& file) {
    return below.empty() ? (fs::path(folder) / file).string() : (fs::path(folder) / below / file).string();
}

RenderRequest JobFor(const BatchRequest& batch, const std::string& script, const fs::path& folder,
                     const std::string& differenceFolder) {
    RenderRequest job = batch.settings;
    const std::string picture = NameOf(script) + ".png";
    job.script = script;
    job.png = batch.png ? PathIn(batch.outDir, folder, picture) : "";
    job.svg = batch.svg ? PathIn(batch.outDir, folder, NameOf(script) + ".svg") : "";
    job.countSegments = true;
    job.reference = !batch.expectDir.empty() ? PathIn(batch.expectDir, folder, picture) : batch.expect;
    if (!job.reference.empty()) {
        job.diff = PathIn(batch.outDir, fs::path(differenceFolder) / folder, picture);
        job.diffOnlyWhenDiffering = true;
    }
    return job;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Why one of the job's files to write is a file the run reads or another
// it writes, or empty; the job's files are then claimed.
std::string ClaimOutputs(const RenderRequest& job, FileClaims& claims) {
    const std::pair<const std::string*, const char*> outputs[] = {
        {&job.png, "the picture"}, {&job.svg, "the SVG"}, {&job.diff, "the difference picture"}};
    for (const auto& [output, what] : outputs) {
        if (output->empty()) continue;
        if (const std::string owner = claims.OwnerOf(*output); !owner.empty())
            return Quoted(*output) + " would replace " + owner;
    }
    for (const auto& [output, what] : outputs)
        if (!output->empty()) claims.Claim(*output, std::string(what) + " of " + Quoted(job.script));
    return {};
}

bool MakeFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (fs::is_directory(folder)) return true;
    std::fprintf(stderr, "turtle-render: cannot make the folder '%s': %s\n", TerminalText(folder).c_str(),
                 error ? error.message().c_str() : "a file has its name");
    return false;
}

bool CanWriteIn(const std::string& folder) {
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    std::fprintf(stderr, "turtle-render: cannot write in the folder '%s': %s\n", TerminalText(folder).c_str(),
                 std::strerror(errno));
    return false;
}

}  // namespace

std::string PlanBatch(const BatchRequest& request, BatchPlan& plan) {
    const std::vector<fs::path> folders = MirroredFolders(request.scripts);
    const std::string differenceFolder = DifferenceFolder(folders);
    plan.jobs.clear();
    for (size_t i = 0; i < request.scripts.size(); ++i)
        plan.jobs.push_back(JobFor(request, request.scripts[i], folders[i], differenceFolder));
    // What the run reads first, then each script's pictures in the order
    // given: a script whose picture is already claimed is not rendered.
    FileClaims claims;
    for (const RenderRequest& job : plan.jobs) {
        // The name as given too: a script found among the examples today is
        // the file of that name here tomorrow.
        claims.Claim(job.script, "the script " + Quoted(job.script));
        claims.Claim(ScriptFileFor(job.script), "the script " + Quoted(job.script));
    }
    for (const RenderRequest& job : plan.jobs)
        if (!job.reference.empty()) claims.Claim(job.reference, "the reference " + Quoted(job.reference));
    plan.refused.assign(plan.jobs.size(), {});
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        plan.refused[i] = WhyNotLoadable(plan.jobs[i].script);
        if (plan.refused[i].empty()) plan.refused[i] = ClaimOutputs(plan.jobs[i], claims);
    }
    if (request.reportFile.empty()) return {};
    if (const std::string owner = claims.OwnerOf(request.reportFile); !owner.empty())
        return "the summary would replace " + owner + "; name another with --report";
    return {};
}

bool PrepareOutputs(const BatchRequest& request, const BatchPlan& plan) {
    std::set<std::string> folders = {request.outDir};
    std::set<std::string> differenceFolders;
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        if (!plan.refused[i].empty()) continue;
        for (const std::string* output : {&plan.jobs[i].png, &plan.jobs[i].svg})
            if (!output->empty()) folders.insert(fs::path(*output).parent_path().string());
        if (!plan.jobs[i].diff.empty()) differenceFolders.insert(fs::path(plan.jobs[i].diff).parent_path().string());
    }
    std::string error;
    if (!request.reportFile.empty() && !CanWriteFile(request.reportFile, error)) {
        std::fprintf(stderr, "turtle-render: cannot write '%s': %s\n", TerminalText(request.reportFile).c_str(),
                     error.c_str());
        return false;
    }
    for (const std::string& folder : folders)
        if (!MakeFolder(folder) || !CanWriteIn(folder)) return false;
    // Difference folders are made when a difference is found.
    for (const std::string& folder : differenceFolders)
        if (fs::is_directory(folder) && !CanWriteIn(folder)) return false;
    folders.insert(differenceFolders.begin(), differenceFolders.end());
    for (const std::string& folder : folders) RemoveLeftPictureTemporaries(folder);
    return true;
}

