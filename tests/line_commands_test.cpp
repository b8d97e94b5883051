// How a typed line is read before the interpreter sees it. The page asks
// these same functions, so a line means one thing in the window and the page.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "language/line_commands.h"

namespace {

using Kind = LineCommandKind;

TEST(LineCommandsTest, ALineIsReadAsOneLineCommandOrAsCommands) {
    struct Case {
        std::string_view line;
        Kind kind;
        std::string_view rest;  // for a load: what follows the word
        // Set when a line begins with load, even where it reads as another line command: loadlist
        // is Kind::List, yet its name is list. An empty name is not the same as none: load alone
        // gives an empty one, forward 10 gives nullopt.
        std::optional<std::string_view> loadedName;
    };
    // LoadedName drops at most two blanks after the word: one or two vanish, while the third in
    // front of three.trt stays in the name.
    const Case cases[] = {
        {"list", Kind::List, "", std::nullopt},
        {"loadlist", Kind::List, "", "list"},
        {"nomacro", Kind::NoMacro, "", std::nullopt},
        {"loadnomacro", Kind::NoMacro, "", "nomacro"},
        {"clear", Kind::Clear, "", std::nullopt},
        {"help", Kind::Help, "", std::nullopt},
        {"loadhelp", Kind::Help, "", "help"},
        {"exit", Kind::Exit, "", std::nullopt},
        {"EXIT", Kind::Exit, "", std::nullopt},
        {"load wheel.trt", Kind::Load, " wheel.trt", "wheel.trt"},
        {"loadwheel.trt", Kind::Load, "wheel.trt", "wheel.trt"},
        {"load  two.trt", Kind::Load, "  two.trt", "two.trt"},
        {"load   three.trt", Kind::Load, "   three.trt", " three.trt"},
        {"load help", Kind::Load, " help", "help"},  // a blank: the file named help
        {"loadexit", Kind::Load, "exit", "exit"},    // exit takes no load in front
        {"load", Kind::Load, "", ""},                // standard input
        {"load ", Kind::Load, " ", ""},
        {"forward 10", Kind::Commands, "", std::nullopt},
        {"Exit", Kind::Commands, "", std::nullopt},
        {"exit ", Kind::Commands, "", std::nullopt},
        {"list ", Kind::Commands, "", std::nullopt},
        {"LIST", Kind::Commands, "", std::nullopt},
        {"LOAD x", Kind::Commands, "", std::nullopt},
        {" load x", Kind::Commands, "", std::nullopt},
        {"", Kind::Commands, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        const LineCommand command = ReadLineCommand(c.line);
        EXPECT_EQ(command.kind, c.kind);
        // A load keeps what follows the word, blanks included; any other kind gives back the whole
        // line, so loadlist expects loadlist here and not list.
        EXPECT_EQ(command.rest, c.kind == Kind::Load ? c.rest : c.line);
        EXPECT_EQ(LoadedName(c.line), c.loadedName);
        EXPECT_EQ(IsExitLine(c.line), c.kind == Kind::Exit);
    }
}

TEST(LineCommandsTest, ANameCanBeLoadedWhenTypingLoadNameGivesItBack) {
    struct Case {
        std::string name;
        bool loadable;
    };
    // A leading blank would be lost among those dropped after load, the line editor takes no tab,
    // and an empty name already means standard input. The lengths 250 and 251 lie on either side
    // of what fits behind the prefix in a typed line of 255 characters.
    const Case cases[] = {
        {"wheel.trt", true},
        {"dir/wheel.trt", true},
        {"", false},
        {" wheel.trt", false},
        {"a\tb.trt", false},
        {std::string(250, 'n'), true},
        {std::string(251, 'n'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size() > 20 ? std::to_string(c.name.size()) + " characters" : c.name);
        EXPECT_EQ(CanBeLoadedByName(c.name), c.loadable);
        const std::string typed = std::string(kLoadPrefix) + c.name;
        // A refused name is not read back, as it need not survive: the blank in front of wheel.trt
        // does not.
        if (c.loadable) {
            EXPECT_EQ(LoadedName(typed), c.name);
        }
    }
}

}  // namespace
