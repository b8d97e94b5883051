#include "programs/render_batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/picture_file.h"
#include "platform/atomic_file.h"
#include "platform/charset.h"
#include "programs/render_plan.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One script's row of the summary.
struct Row {
    RenderResult result = RenderResult::Ok;
    std::string report;
    uint64_t segments = 0;
    double seconds = 0;
    bool compared = false;
    int differing = 0;
};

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

// A worker's answer for one script through its pipe: its length, then
// numbers, then texts with their lengths, so that no byte of a text can be
// mistaken for a separator.
std::string Encode(const RenderOutcome& outcome, double seconds) {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%d %llu %d %d %.6f\n", static_cast<int>(outcome.result),
                  static_cast<unsigned long long>(outcome.segments), outcome.compared ? 1 : 0, outcome.pixels.pixels,
                  seconds);
    std::string data = numbers;
    for (const std::string* text : {&outcome.report, &outcome.difference, &outcome.failure})
        data += std::to_string(text->size()) + ":" + *text;
    return std::to_string(data.size()) + "\n" + data;
}

std::optional<std::string> TakeText(const std::string& data, size_t& at) {
    const size_t colon = data.find(':', at);
    if (colon == std::string::npos) return std::nullopt;
    size_t length = 0;
    if (std::sscanf(data.c_str() + at, "%zu", &length) != 1 || colon + 1 + length > data.size()) return std::nullopt;
    at = colon + 1 + length;
    return data.substr(colon + 1, length);
}

std::optional<Row> Decode(const std::string& data) {
    int result = 0, compared = 0, differing = 0;
    unsigned long long segments = 0;
    double seconds = 0;
    int used = 0;
    if (std::sscanf(data.c_str(), "%d %llu %d %d %lf\n%n", &result, &segments, &compared, &differing, &seconds,
                    &used) != 5 ||
        result < 0 || result > static_cast<int>(RenderResult::Unreadable))
        return std::nullopt;
    Row row{static_cast<RenderResult>(result), "", segments, seconds, compared != 0, differing};
    size_t at = static_cast<size_t>(used);
    for (int text = 0; text < 3; ++text) {
        const std::optional<std::string> line = TakeText(data, at);
        if (!line) return std::nullopt;
        if (line->empty()) continue;
        if (!row.report.empty()) row.report += "; ";
        row.report += *line;
    }
    return row;
}

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool WriteAll(int fd, const std::string& data) {
    for (size_t sent = 0; sent < data.size();) {
        const ssize_t count = write(fd, data.data() + sent, data.size() - sent);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

// Each of a script's own files holds this run's or nothing: last run's
// picture of a script that is now unreadable or never ends would otherwise
// look current. A file the user may not write is left for the write to
// refuse; a link stays, its target goes.
void RemoveLastRunsFiles(const RenderRequest& job) {
    for (const std::string* output : {&job.png, &job.svg, &job.diff}) {
        if (output->empty()) continue;
        const std::string target = FollowLinks(*output);
        struct stat status {};
        std::string error;
        if (lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) && MayReplace(target, error))
            unlink(target.c_str());
    }
}

RenderOutcome RenderJob(const RenderRequest& job) {
    RemoveLastRunsFiles(job);
    return RenderScript(job);
}

// The folders a job writes in, for clearing what a killed worker left there.
std::vector<std::string> FoldersOf(const RenderRequest& job) {
    std::vector<std::string> folders;
    for (const std::string* output : {&job.png, &job.svg, &job.diff})
        if (!output->empty()) folders.push_back(fs::path(*output).parent_path().string());
    return folders;
}

// The worker: takes the numbers of scripts from its task pipe, one at a
// time, renders each from a fresh start-up state and answers on its result
// pipe, until the task pipe closes. Its keys and prints go nowhere.
[[noreturn]] void RunWorker(const BatchPlan& plan, int tasks, int results) {
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
    }
    uint32_t index = 0;
    while (read(tasks, &index, sizeof index) == static_cast<ssize_t>(sizeof index) && index < plan.jobs.size()) {
        const double before = ProcessorSeconds();
        const RenderOutcome outcome = RenderJob(plan.jobs[index]);
        if (!WriteAll(results, Encode(outcome, ProcessorSeconds() - before))) break;
    }
    _exit(0);
}

// A worker process and the script it is on.
struct Worker {
    pid_t pid = -1;
    int tasks = -1;    // the parent's end: script numbers go out
    int results = -1;  // the parent's end: outcomes come in
    std::optional<size_t> index;
    std::string data;
    Clock::time_point deadline;
    bool killed = false;
    double secondsReported = 0;  // the processor time of the scripts it finished
};

class Batch {
public:
    Batch(const BatchRequest& request, const BatchPlan& plan)
        : request_(request), plan_(plan), rows_(request.scripts.size()) {}

    int Run();

private:
    bool Spawn();
    void Assign(Worker& worker);
    void WaitForAny();
    bool TakeAnswer(Worker& worker);
    void Bury(Worker& worker);
    Row Failed(const Worker& worker, int status) const;
    void PrintReadyRows();
    std::string CsvRow(size_t index, const Row& row) const;
    std::string Header() const;

    void SkipRefused();
    bool Compared() const { return !request_.expectDir.empty() || !request_.expect.empty(); }

    const BatchRequest& request_;
    const BatchPlan& plan_;
    std::vector<std::optional<Row>> rows_;
    std::vector<Worker> workers_;
    size_t next_ = 0;
    size_t printed_ = 0;
    size_t finished_ = 0;
    std::string csv_;
    bool progress_ = isatty(STDERR_FILENO) != 0;
};

bool Batch::Spawn() {
    int tasks[2], results[2];
    if (pipe2(tasks, O_CLOEXEC) != 0) return false;
    if (pipe2(results, O_CLOEXEC) != 0) {
        close(tasks[0]);
        close(tasks[1]);
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A worker ends with the batch, however the batch ends (even by
        // SIGKILL), and clears its temporary picture as it goes; a batch
        // that ended before this was set is seen as a new parent.
        RemoveTemporariesOnSignals(SIGTERM);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        // Only the parent may hold the other workers' ends, so that each
        // sees its task pipe close.
        for (const Worker& other : workers_) {
            close(other.tasks);
            close(other.results);
        }
        close(tasks[1]);
        close(results[0]);
        RunWorker(plan_, tasks[0], results[1]);
    }
    close(tasks[0]);
    close(results[1]);
    if (pid < 0) {
        close(tasks[1]);
        close(results[0]);
        return false;
    }
    Worker worker;
    worker.pid = pid;
    worker.tasks = tasks[1];
    worker.results = results[0];
    workers_.push_back(worker);
    return true;
}

// A script the plan refused gets its row at once and no worker.
void Batch::SkipRefused() {
    while (next_ < rows_.size() && !plan_.refused[next_].empty()) {
        rows_[next_] = Row{RenderResult::Unreadable, plan_.refused[next_]};
        ++next_;
        ++finished_;
    }
}

void Batch::Assign(Worker& worker) {
    const auto index = static_cast<uint32_t>(next_++);
    worker.index = index;
    worker.deadline = Clock::now() + std::chrono::seconds(request_.timeoutSeconds);
    WriteAll(worker.tasks, std::string(reinterpret_cast<const char*>(&index), sizeof index));
}

// A worker that died on a script without answering: killed for its time, or
// a crash, which is our bug but must not stop the others.
Row Batch::Failed(const Worker& worker, int status) const {
    const std::string& script = request_.scripts[*worker.index];
    if (worker.killed)
        return {RenderResult::Limit,
                script + ": stopped after " + std::to_string(request_.timeoutSeconds) + " seconds (see --timeout)"};
    if (WIFSIGNALED(status))
        return {RenderResult::Error, script + ": the renderer was ended by signal " +
                                         std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")"};
    return {RenderResult::Error, script + ": the renderer ended without a result"};
}

// One whole answer at the front of the worker's data becomes its script's row.
bool Batch::TakeAnswer(Worker& worker) {
    const size_t newline = worker.data.find('\n');
    if (newline == std::string::npos || !worker.index) return false;
    size_t length = 0;
    std::sscanf(worker.data.c_str(), "%zu", &length);
    if (worker.data.size() < newline + 1 + length) return false;
    std::optional<Row> row = Decode(worker.data.substr(newline + 1, length));
    worker.data.erase(0, newline + 1 + length);
    if (!row) row = Row{RenderResult::Error, request_.scripts[*worker.index] + ": the renderer's answer was garbled"};
    worker.secondsReported += row->seconds;
    rows_[*worker.index] = row;
    worker.index.reset();
    ++finished_;
    return true;
}

// The worker's results pipe closed: it has ended, on its own after the last
// task or by a crash or a kill in the middle of a script.
void Batch::Bury(Worker& worker) {
    int status = 0;
    rusage usage{};
    wait4(worker.pid, &status, 0, &usage);
    if (worker.tasks >= 0) close(worker.tasks);
    close(worker.results);
    worker.results = -1;
    if (!worker.index) return;
    // It may have been writing a picture, and its own files of this script
    // must hold this run's or nothing.
    const RenderRequest& job = plan_.jobs[*worker.index];
    for (const std::string& folder : FoldersOf(job)) RemoveLeftPictureTemporaries(folder);
    RemoveLastRunsFiles(job);
    Row row = Failed(worker, status);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    row.seconds = std::max(0.0, seconds(usage.ru_utime) + seconds(usage.ru_stime) - worker.secondsReported);
    rows_[*worker.index] = row;
    ++finished_;
}

void Batch::WaitForAny() {
    std::vector<pollfd> fds;
    Clock::time_point soonest = Clock::time_point::max();
    for (const Worker& worker : workers_) {
        fds.push_back({worker.results, POLLIN, 0});
        if (worker.index && !worker.killed) soonest = std::min(soonest, worker.deadline);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
    poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait + 1, 0, 60000)));
    for (size_t i = 0; i < workers_.size(); ++i) {
        Worker& worker = workers_[i];
        if (fds[i].revents != 0) {
            char buffer[4096];
            const ssize_t count = read(worker.results, buffer, sizeof buffer);
            if (count > 0) worker.data.append(buffer, static_cast<size_t>(count));
            while (TakeAnswer(worker)) {
            }
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
                Bury(worker);
                continue;
            }
        }
        if (worker.index && !worker.killed && Clock::now() >= worker.deadline) {
            kill(worker.pid, SIGKILL);
            worker.killed = true;
        }
    }
    std::erase_if(workers_, [](const Worker& worker) { return worker.results < 0; });
}

// A field quoted when it must be; a control byte or a byte that is no
// UTF-8 (a report may quote a NUL or an escape from the script) is written
// as an escape such as \x1b, as on standard error, so that the summary stays
// one line a script, valid UTF-8 and safe to show.
std::string CsvField(const std::string& text) {
    const std::string shown = TerminalText(text);
    std::string field;
    bool quote = false;
    for (const char c : shown) {
        quote = quote || c == ',' || c == '"';
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quote ? "\"" + field + "\"" : field;
}

std::string Batch::Header() const {
    return std::string("script,result,report,segments,cpu_seconds") +
           (Compared() ? ",differing_pixels" : "") + "\n";
}

std::string Batch::CsvRow(size_t index, const Row& row) const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    std::string line = CsvField(request_.scripts[index]) + "," + ResultName(row.result) + "," + CsvField(row.report) +
                       "," + std::to_string(row.segments) + "," + seconds;
    if (Compared()) line += "," + (row.compared ? std::to_string(row.differing) : std::string());
    return line + "\n";
}

// Rows go out in the order the scripts were given, whatever order they end
// in, so that any number of processes gives the same summary. On a
// terminal, the progress line is erased before rows are printed under it.
void Batch::PrintReadyRows() {
    std::string lines;
    for (; printed_ < rows_.size() && rows_[printed_]; ++printed_) lines += CsvRow(printed_, *rows_[printed_]);
    if (!request_.reportFile.empty()) {
        csv_ += lines;
    } else if (!lines.empty()) {
        if (progress_) std::fputs("\r\x1b[K", stderr);
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);
    }
    if (progress_) std::fprintf(stderr, "\r%zu/%zu scripts", finished_, rows_.size());
}

int Batch::Run() {
    if (request_.reportFile.empty())
        std::fputs(Header().c_str(), stdout);
    else
        csv_ = Header();
    while (finished_ < rows_.size()) {
        SkipRefused();
        if (finished_ == rows_.size()) break;
        // A worker for each of -j, and a new one for each that died.
        const size_t wanted = std::min(static_cast<size_t>(request_.jobs), rows_.size() - finished_);
        while (workers_.size() < wanted && next_ < rows_.size() && Spawn()) {
        }
        if (workers_.empty()) {
            std::fprintf(stderr, "turtle-render: cannot start a process: %s\n", std::strerror(errno));
            return ExitCodeOf(RenderResult::Unreadable);
        }
        for (Worker& worker : workers_) {
            SkipRefused();
            if (!worker.index && next_ < rows_.size()) Assign(worker);
        }
        // Workers with nothing left to do are told so by their closed pipe.
        for (Worker& worker : workers_)
            if (!worker.index && next_ >= rows_.size() && worker.tasks >= 0) {
                close(worker.tasks);
                worker.tasks = -1;
            }
        WaitForAny();
        PrintReadyRows();
    }
    PrintReadyRows();
    for (Worker& worker : workers_) {
        if (worker.tasks >= 0) close(worker.tasks);
        close(worker.results);
        waitpid(worker.pid, nullptr, 0);
    }
    if (progress_) std::fputc('\n', stderr);
    RenderResult worst = RenderResult::Ok;
    for (const std::optional<Row>& row : rows_) worst = std::max(worst, row->result);
    std::string error;
    if (!request_.reportFile.empty() && !SaveText(csv_, request_.reportFile, error)) {
        std::fprintf(stderr, "turtle-render: cannot write '%s': %s\n", TerminalText(request_.reportFile).c_str(),
                     error.c_str());
        return ExitCodeOf(RenderResult::Unreadable);
    }
    return ExitCodeOf(worst);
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

namespace {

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

// Every folder the pictures go to is made, and every folder and the
// summary found writable, before the first script runs: a class's summary
// is not lost at the end. What a killed run left in them is cleared.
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

}  // namespace

int RunBatch(const BatchRequest& request, const BatchPlan& plan) {
    if (!PrepareOutputs(request, plan)) return ExitCodeOf(RenderResult::Unreadable);
    // A worker that died leaves its task pipe without a reader; writing to
    // it must fail, not end the batch.
    signal(SIGPIPE, SIG_IGN);
    Batch batch(request, plan);
    return batch.Run();
}
