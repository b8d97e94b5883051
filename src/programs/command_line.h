// The command line of turtle and turtle-render, read one way: each program
// lists its options in a table, one entry each, and says what each does with
// its value; wrong arguments are told in one line, and exit 64.
//
//   const CommandOption table[] = {
//       {"scale", 0, "--scale needs a whole number from 1 to 8", WholeNumber(options.scale, 1, 8)},
//       {"fullscreen", 0, nullptr, Flag(options.fullscreen)},
//   };
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kExitUsage = 64;

// One option. It takes a value exactly when it has a problem to tell about
// that value.
struct CommandOption {
    const char* longName;  // without the two dashes; nullptr when it has only a letter
    char letter;           // its one-letter form (-o), 0 when it has none
    const char* problem;   // said when the value is missing or refused; nullptr for a switch
    // Takes the value (empty for a switch); false refuses it.
    std::function<bool(std::string_view value)> take;
};

// Handlers for the usual kinds of option.
std::function<bool(std::string_view)> Flag(bool& value);
// Any text but an empty one.
std::function<bool(std::string_view)> Text(std::string& value);
// A whole decimal number from low to high, nothing before or after it.
std::function<bool(std::string_view)> WholeNumber(int& value, int low, int high);
std::function<bool(std::string_view)> WholeNumber(uint64_t& value, uint64_t low, uint64_t high);

class CommandLine {
public:
    // The usage is the --help text.
    CommandLine(const char* program, const char* usage) : program_(program), usage_(usage) {}

    // Reads the options of the table wherever they stand (after "--" all is
    // operands) and gives back the other arguments in order. Returns 0, or
    // kExitUsage after the problem has been printed.
    int Parse(int argc, char** argv, std::span<const CommandOption> options, std::vector<std::string>& operands) const;

    // "PROGRAM: PROBLEM (see PROGRAM --help)" on standard error.
    int UsageError(const std::string& problem) const;
    // The usage on standard output, for --help.
    void PrintUsage() const;

    // True when the prompt could take "load SCRIPT" as typed; else says why
    // on standard error.
    bool CheckLoadableName(const std::string& script) const;

private:
    const char* program_;
    const char* usage_;
};

// How both programs' main starts: the arguments read into options by
// parse, which says what is wrong with them, and --help answered with the
// usage. An exit code when that is all the program does, else nothing.
template <typename Options>
std::optional<int> ReadArguments(const CommandLine& commandLine, int argc, char** argv, Options& options,
                                 int (*parse)(const CommandLine&, int, char**, Options&)) {
    if (const int code = parse(commandLine, argc, argv, options); code != 0) return code;
    if (!options.help) return std::nullopt;
    commandLine.PrintUsage();
    return 0;
}
