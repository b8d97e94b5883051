#include "programs/render_batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "mainloop/screenshot.h"
#include "platform/charset.h"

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

std::string PathIn(const std::string& folder, const std::string& file) { return (fs::path(folder) / file).string(); }

RenderRequest JobFor(const BatchRequest& batch, const std::string& script) {
    RenderRequest job = batch.settings;
    const std::string name = NameOf(script);
    job.script = script;
    job.png = batch.png ? PathIn(batch.outDir, name + ".png") : "";
    job.svg = batch.svg ? PathIn(batch.outDir, name + ".svg") : "";
    job.countSegments = true;
    if (!batch.expectDir.empty()) {
        job.reference = PathIn(batch.expectDir, name + ".png");
        job.diff = PathIn(batch.outDir, name + "-diff.png");
        job.diffOnlyWhenDiffering = true;
    }
    return job;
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

RenderOutcome RenderJob(const RenderRequest& job) {
    RenderOutcome outcome;
    const std::string problem = WhyNotRenderable(job);
    if (problem.empty()) return RenderScript(job);
    outcome.result = RenderResult::Unreadable;
    outcome.failure = problem;
    return outcome;
}

// The worker: takes the numbers of scripts from its task pipe, one at a
// time, renders each from a fresh start-up state and answers on its result
// pipe, until the task pipe closes. Its keys and prints go nowhere.
[[noreturn]] void RunWorker(const BatchRequest& batch, int tasks, int results) {
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
    }
    uint32_t index = 0;
    while (read(tasks, &index, sizeof index) == static_cast<ssize_t>(sizeof index) && index < batch.scripts.size()) {
        const double before = ProcessorSeconds();
        const RenderOutcome outcome = RenderJob(JobFor(batch, batch.scripts[index]));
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
    explicit Batch(const BatchRequest& request) : request_(request), rows_(request.scripts.size()) {}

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

    const BatchRequest& request_;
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
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the parent may hold the other workers' ends, so that each
        // sees its task pipe close.
        for (const Worker& other : workers_) {
            close(other.tasks);
            close(other.results);
        }
        close(tasks[1]);
        close(results[0]);
        RunWorker(request_, tasks[0], results[1]);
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

// A field quoted when it must be; a control byte (a report may quote a NUL
// or an escape from the script) becomes a question mark, so that the
// summary stays one line a script and safe to show.
std::string CsvField(const std::string& text) {
    std::string field;
    bool quote = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        quote = quote || c == ',' || c == '"';
        field += c == '"' ? std::string("\"\"") : std::string(1, byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    return quote ? "\"" + field + "\"" : field;
}

std::string Batch::Header() const {
    return std::string("script,result,report,segments,cpu_seconds") +
           (request_.expectDir.empty() ? "" : ",differing_pixels") + "\n";
}

std::string Batch::CsvRow(size_t index, const Row& row) const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    std::string line = CsvField(request_.scripts[index]) + "," + ResultName(row.result) + "," + CsvField(row.report) +
                       "," + std::to_string(row.segments) + "," + seconds;
    if (!request_.expectDir.empty()) line += "," + (row.compared ? std::to_string(row.differing) : std::string());
    return line + "\n";
}

// Rows go out in the order the scripts were given, whatever order they end
// in, so that any number of processes gives the same summary.
void Batch::PrintReadyRows() {
    while (printed_ < rows_.size() && rows_[printed_]) {
        const std::string line = CsvRow(printed_, *rows_[printed_]);
        if (request_.reportFile.empty())
            std::fputs(line.c_str(), stdout);
        else
            csv_ += line;
        ++printed_;
    }
    std::fflush(stdout);
    if (progress_) std::fprintf(stderr, "\r%zu/%zu scripts", finished_, rows_.size());
}

int Batch::Run() {
    if (request_.reportFile.empty())
        std::fputs(Header().c_str(), stdout);
    else
        csv_ = Header();
    while (finished_ < rows_.size()) {
        // A worker for each of -j, and a new one for each that died.
        const size_t wanted = std::min(static_cast<size_t>(request_.jobs), rows_.size() - finished_);
        while (workers_.size() < wanted && next_ < rows_.size() && Spawn()) {
        }
        if (workers_.empty()) {
            std::fprintf(stderr, "turtle-render: cannot start a process: %s\n", std::strerror(errno));
            return ExitCodeOf(RenderResult::Unreadable);
        }
        for (Worker& worker : workers_)
            if (!worker.index && next_ < rows_.size()) Assign(worker);
        // Workers with nothing left to do are told so by their closed pipe.
        for (Worker& worker : workers_)
            if (!worker.index && next_ >= rows_.size() && worker.tasks >= 0) {
                close(worker.tasks);
                worker.tasks = -1;
            }
        WaitForAny();
        PrintReadyRows();
    }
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

std::string BatchProblem(const BatchRequest& request) {
    std::set<std::string> names;
    for (const std::string& script : request.scripts) {
        if (!names.insert(NameOf(script)).second)
            return "two scripts would both be saved as '" + PathIn(request.outDir, NameOf(script) + ".png") + "'";
        if (!request.reportFile.empty() && SameFile(script, request.reportFile))
            return "the summary would replace the script '" + script + "'; name another with --report";
    }
    return {};
}

int RunBatch(const BatchRequest& request) {
    std::error_code error;
    fs::create_directories(request.outDir, error);
    if (!fs::is_directory(request.outDir)) {
        std::fprintf(stderr, "turtle-render: cannot make the folder '%s': %s\n", TerminalText(request.outDir).c_str(),
                     error ? error.message().c_str() : "a file has its name");
        return ExitCodeOf(RenderResult::Unreadable);
    }
    // A worker that died leaves its task pipe without a reader; writing to
    // it must fail, not end the batch.
    signal(SIGPIPE, SIG_IGN);
    Batch batch(request);
    return batch.Run();
}
