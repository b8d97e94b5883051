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

// The child's outcome through its pipe: numbers, then texts with their
// lengths, so that no byte of a text can be mistaken for a separator.
std::string Encode(const RenderOutcome& outcome) {
    std::string data = std::to_string(static_cast<int>(outcome.result)) + " " + std::to_string(outcome.segments) + " " +
                       std::to_string(outcome.compared) + " " + std::to_string(outcome.pixels.pixels) + "\n";
    for (const std::string* text : {&outcome.report, &outcome.difference, &outcome.failure})
        data += std::to_string(text->size()) + ":" + *text;
    return data;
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
    int used = 0;
    if (std::sscanf(data.c_str(), "%d %llu %d %d\n%n", &result, &segments, &compared, &differing, &used) != 4 ||
        result < 0 || result > static_cast<int>(RenderResult::Unreadable))
        return std::nullopt;
    Row row{static_cast<RenderResult>(result), "", segments, 0, compared != 0, differing};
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

// The child: its keys and prints go nowhere, its outcome to the pipe.
[[noreturn]] void RunChild(const RenderRequest& job, int pipeEnd) {
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
    }
    RenderOutcome outcome;
    const std::string problem = WhyNotRenderable(job);
    if (problem.empty()) {
        outcome = RenderScript(job);
    } else {
        outcome.result = RenderResult::Unreadable;
        outcome.failure = problem;
    }
    const std::string data = Encode(outcome);
    for (size_t sent = 0; sent < data.size();) {
        const ssize_t count = write(pipeEnd, data.data() + sent, data.size() - sent);
        if (count <= 0) break;
        sent += static_cast<size_t>(count);
    }
    _exit(0);
}

struct Running {
    pid_t pid = -1;
    int fd = -1;
    size_t index = 0;
    std::string data;
    Clock::time_point deadline;
    bool killed = false;
};

class Batch {
public:
    explicit Batch(const BatchRequest& request) : request_(request), rows_(request.scripts.size()) {}

    int Run();

private:
    void Start(size_t index);
    void WaitForAny();
    void Finish(Running& running);
    Row Failed(const Running& running, int status) const;
    void PrintReadyRows();
    std::string CsvRow(size_t index, const Row& row) const;
    std::string Header() const;

    const BatchRequest& request_;
    std::vector<std::optional<Row>> rows_;
    std::vector<Running> running_;
    size_t printed_ = 0;
    size_t finished_ = 0;
    std::string csv_;
    bool progress_ = isatty(STDERR_FILENO) != 0;
};

void Batch::Start(size_t index) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        rows_[index] = Row{RenderResult::Unreadable, std::string("cannot start its process: ") + std::strerror(errno)};
        ++finished_;
        return;
    }
    const RenderRequest job = JobFor(request_, request_.scripts[index]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        RunChild(job, ends[1]);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        rows_[index] = Row{RenderResult::Unreadable, std::string("cannot start its process: ") + std::strerror(errno)};
        ++finished_;
        return;
    }
    running_.push_back({pid, ends[0], index, {}, Clock::now() + std::chrono::seconds(request_.timeoutSeconds)});
}

// A child that died without telling its outcome: killed for its time, or a
// crash, which is our bug but must not stop the others.
Row Batch::Failed(const Running& running, int status) const {
    const std::string& script = request_.scripts[running.index];
    if (running.killed)
        return {RenderResult::Limit,
                script + ": stopped after " + std::to_string(request_.timeoutSeconds) + " seconds (see --timeout)"};
    if (WIFSIGNALED(status))
        return {RenderResult::Error, script + ": the renderer was ended by signal " +
                                         std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")"};
    return {RenderResult::Error, script + ": the renderer ended without a result"};
}

void Batch::Finish(Running& running) {
    int status = 0;
    rusage usage{};
    wait4(running.pid, &status, 0, &usage);
    close(running.fd);
    std::optional<Row> row = running.killed ? std::nullopt : Decode(running.data);
    if (!row) row = Failed(running, status);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    row->seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    rows_[running.index] = row;
    ++finished_;
}

void Batch::WaitForAny() {
    std::vector<pollfd> fds;
    Clock::time_point soonest = Clock::time_point::max();
    for (const Running& running : running_) {
        fds.push_back({running.fd, POLLIN, 0});
        if (!running.killed) soonest = std::min(soonest, running.deadline);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
    poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait + 1, 0, 60000)));
    for (size_t i = 0; i < running_.size(); ++i) {
        Running& running = running_[i];
        if (fds[i].revents != 0) {
            char buffer[4096];
            const ssize_t count = read(running.fd, buffer, sizeof buffer);
            if (count > 0) running.data.append(buffer, static_cast<size_t>(count));
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
                Finish(running);
                running.fd = -1;
                continue;
            }
        }
        if (!running.killed && Clock::now() >= running.deadline) {
            kill(running.pid, SIGKILL);
            running.killed = true;
        }
    }
    std::erase_if(running_, [](const Running& running) { return running.fd < 0; });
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
    size_t next = 0;
    while (finished_ < rows_.size()) {
        while (next < rows_.size() && running_.size() < static_cast<size_t>(request_.jobs)) Start(next++);
        if (!running_.empty()) WaitForAny();
        PrintReadyRows();
    }
    if (progress_) std::fputc('\n', stderr);
    RenderResult worst = RenderResult::Ok;
    for (const std::optional<Row>& row : rows_) worst = std::max(worst, row->result);
    std::string error;
    if (!request_.reportFile.empty() && !SaveText(csv_, request_.reportFile, error)) {
        std::fprintf(stderr, "turtle-render: cannot write '%s': %s\n", request_.reportFile.c_str(), error.c_str());
        return ExitCodeOf(RenderResult::Unreadable);
    }
    return ExitCodeOf(worst);
}

}  // namespace

std::string BatchProblem(const BatchRequest& request) {
    std::set<std::string> names;
    for (const std::string& script : request.scripts)
        if (!names.insert(NameOf(script)).second)
            return "two scripts would both be saved as '" + PathIn(request.outDir, NameOf(script) + ".png") + "'";
    return {};
}

int RunBatch(const BatchRequest& request) {
    std::error_code error;
    fs::create_directories(request.outDir, error);
    if (!fs::is_directory(request.outDir)) {
        std::fprintf(stderr, "turtle-render: cannot make the folder '%s': %s\n", request.outDir.c_str(),
                     error ? error.message().c_str() : "a file has its name");
        return ExitCodeOf(RenderResult::Unreadable);
    }
    Batch batch(request);
    return batch.Run();
}
