// Running a built program from a test through the shell, and reading back
// what it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// What a program run left: its exit code (128 + the signal when a signal
// ended it) and its two outputs.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// The text as one word for the shell, whatever it holds.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string Contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// Runs the shell command with its standard output and error sent to these
// files, and reads them back.
inline Outcome RunCommand(const std::string& command, const std::filesystem::path& outFile,
                          const std::filesystem::path& errFile) {
    const int status = std::system((command + " > " + Quote(outFile.string()) + " 2> " + Quote(errFile.string())).c_str());
    Outcome outcome;
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = Contents(outFile);
    outcome.err = Contents(errFile);
    return outcome;
}
