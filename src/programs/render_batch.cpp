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

#include "platform/atomic_file.h"
#include "platform/charset.h"
#include "platform/picture_file.h"
#include "programs/batch_answer.h"
#include "programs/batch_summary.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The processor time, user and system, of a process's usage.
double ProcessorSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return ProcessorSeconds(usage);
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
        if (!WriteAll(results, EncodeAnswer(outcome, ProcessorSeconds() - before))) break;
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
        : request_(request),
          plan_(plan),
          summary_(request.scripts, !request.expectDir.empty() || !request.expect.empty(), request.reportFile) {}

    int Run();

private:
    bool Spawn();
    void Assign(Worker& worker);
    void WaitForAny();
    bool TakeRow(Worker& worker);
    void Bury(Worker& worker);
    ScriptRow UnansweredRow(const Worker& worker, int status) const;
    void SkipRefused();
    size_t Scripts() const { return request_.scripts.size(); }

    const BatchRequest& request_;
    const BatchPlan& plan_;
    BatchSummary summary_;
    std::vector<Worker> workers_;
    size_t next_ = 0;  // the next script to give a worker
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
    while (next_ < Scripts() && !plan_.refused[next_].empty()) {
        summary_.Set(next_, ScriptRow{RenderResult::Unreadable, plan_.refused[next_]});
        ++next_;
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
ScriptRow Batch::UnansweredRow(const Worker& worker, int status) const {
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
bool Batch::TakeRow(Worker& worker) {
    std::optional<ScriptRow> row;
    if (!worker.index || !TakeAnswer(worker.data, row)) return false;
    if (!row)
        row = ScriptRow{RenderResult::Error, request_.scripts[*worker.index] + ": the renderer's answer was garbled"};
    worker.secondsReported += row->seconds;
    summary_.Set(*worker.index, *row);
    worker.index.reset();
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
    ScriptRow row = UnansweredRow(worker, status);
    row.seconds = std::max(0.0, ProcessorSeconds(usage) - worker.secondsReported);
    summary_.Set(*worker.index, row);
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
            while (TakeRow(worker)) {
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

int Batch::Run() {
    summary_.Start();
    while (summary_.Finished() < Scripts()) {
        SkipRefused();
        if (summary_.Finished() == Scripts()) break;
        // A worker for each of -j, and a new one for each that died.
        const size_t wanted = std::min(static_cast<size_t>(request_.jobs), Scripts() - summary_.Finished());
        while (workers_.size() < wanted && next_ < Scripts() && Spawn()) {
        }
        if (workers_.empty()) {
            std::fprintf(stderr, "turtle-render: cannot start a process: %s\n", std::strerror(errno));
            return ExitCodeOf(RenderResult::Unreadable);
        }
        for (Worker& worker : workers_) {
            SkipRefused();
            if (!worker.index && next_ < Scripts()) Assign(worker);
        }
        // Workers with nothing left to do are told so by their closed pipe.
        for (Worker& worker : workers_)
            if (!worker.index && next_ >= Scripts() && worker.tasks >= 0) {
                close(worker.tasks);
                worker.tasks = -1;
            }
        WaitForAny();
        summary_.PrintReady();
    }
    summary_.PrintReady();
    for (Worker& worker : workers_) {
        if (worker.tasks >= 0) close(worker.tasks);
        close(worker.results);
        waitpid(worker.pid, nullptr, 0);
    }
    if (!summary_.End()) return ExitCodeOf(RenderResult::Unreadable);
    return ExitCodeOf(summary_.Worst());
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
