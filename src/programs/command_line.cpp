#include "programs/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "mainloop/main_loop.h"
#include "platform/charset.h"
#include "state/short_text.h"

namespace {

// getopt's code for an option without a letter: past every character.
constexpr int kFirstLongCode = 256;
// getopt's code for an operand, in its place among the options.
constexpr int kOperandCode = 1;

int CodeOf(const CommandOption& option, size_t index) {
    return option.letter != 0 ? option.letter : kFirstLongCode + static_cast<int>(index);
}

const CommandOption* FindByCode(std::span<const CommandOption> options, int code) {
    for (size_t index = 0; index < options.size(); ++index)
        if (CodeOf(options[index], index) == code) return &options[index];
    return nullptr;
}

// The tables getopt_long reads. "-" first hands each operand back in its
// place rather than moving the operands behind the options, so that the
// argument at fault can be named; ":" tells a missing value apart from an
// unknown option.
std::string LetterTable(std::span<const CommandOption> options) {
    std::string letters = "-:";
    for (const CommandOption& option : options) {
        if (option.letter == 0) continue;
        letters += option.letter;
        if (option.problem != nullptr) letters += ':';
    }
    return letters;
}

std::vector<option> LongTable(std::span<const CommandOption> options) {
    std::vector<option> table;
    for (size_t index = 0; index < options.size(); ++index) {
        const CommandOption& entry = options[index];
        if (entry.longName == nullptr) continue;
        table.push_back({entry.longName, entry.problem != nullptr ? required_argument : no_argument, nullptr,
                         CodeOf(entry, index)});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

template <typename Number>
bool ParseWhole(std::string_view text, Number low, Number high, Number& value) {
    const char* end = text.data() + text.size();
    Number parsed{};
    const auto result = std::from_chars(text.data(), end, parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

}  // namespace

std::function<bool(std::string_view)> Flag(bool& value) {
    return [&value](std::string_view) { return value = true; };
}

std::function<bool(std::string_view)> Text(std::string& value) {
    return [&value](std::string_view text) {
        value = text;
        return !text.empty();
    };
}

std::function<bool(std::string_view)> WholeNumber(int& value, int low, int high) {
    return [&value, low, high](std::string_view text) { return ParseWhole(text, low, high, value); };
}

std::function<bool(std::string_view)> WholeNumber(uint64_t& value, uint64_t low, uint64_t high) {
    return [&value, low, high](std::string_view text) { return ParseWhole(text, low, high, value); };
}

int CommandLine::Parse(int argc, char** argv, std::span<const CommandOption> options,
                       std::vector<std::string>& operands) const {
    const std::string letters = LetterTable(options);
    const std::vector<option> longOptions = LongTable(options);
    opterr = 0;  // the problems are told here
    optind = 0;  // glibc then starts afresh, as for a second reading in one process
    operands.clear();
    for (;;) {
        const int before = std::max(optind, 1);
        const int code = getopt_long(argc, argv, letters.c_str(), longOptions.data(), nullptr);
        if (code == -1) break;
        if (code == kOperandCode) {
            operands.emplace_back(optarg);
            continue;
        }
        if (code == ':') {
            const CommandOption* wanting = FindByCode(options, optopt);
            return UsageError(wanting != nullptr ? wanting->problem : "an option lacks its value");
        }
        const CommandOption* found = code == '?' ? nullptr : FindByCode(options, code);
        // getopt stays on an argument of several letters until its last one.
        const int at = optind > before ? optind - 1 : optind;
        if (found == nullptr) return UsageError("unknown option '" + TerminalText(argv[at]) + "'");
        if (!found->take(optarg != nullptr && found->problem != nullptr ? optarg : ""))
            return UsageError(found->problem);
    }
    // After "--", every argument is an operand.
    operands.insert(operands.end(), argv + optind, argv + argc);
    return 0;
}

int CommandLine::UsageError(const std::string& problem) const {
    // One line, so that the problem is not lost above a screen of usage.
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program_, problem.c_str(), program_);
    return kExitUsage;
}

void CommandLine::PrintUsage() const { std::fputs(usage_, stdout); }

bool CommandLine::CheckLoadableName(const std::string& script) const {
    if (CanBeLoadedByName(script)) return true;
    std::fprintf(stderr,
                 "%s: '%s' cannot be loaded: a script's name must not start with a blank, hold control "
                 "characters or be longer than %zu characters\n",
                 program_, TerminalText(script).c_str(), kShortTextMax - kLoadPrefix.size());
    return false;
}
