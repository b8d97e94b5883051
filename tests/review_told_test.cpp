// What a front end is told of a look back and of a click: where the next
// command stands at each place of a line, exactly as a stepped run's pause
// told it there, and the rows of a click's answer as drawn.
#include <string>
#include <vector>

#include "mainloop/review_mode.h"
#include "recording_backend.h"
#include "screens/pause_screen.h"
#include "state/layout.h"
#include "state/report.h"
#include "test_support.h"

namespace {

// One pause as the observer heard it. The number and rows are copied out of G() at that moment, so
// each entry keeps its own pause while the run goes on.
struct ToldPause {
    int32_t commandNumber;
    size_t before;
    bool inCurrentLine;
    std::vector<std::string> rows;
};

// Shared by the observers and the tests, because the observers here capture nothing and have no
// other place to leave what they hear. Each use clears it first.
std::vector<ToldPause> toldPauses;

void RecordPause(size_t before, bool inCurrentLine) {
    toldPauses.push_back({G().run.CommandNumber, before, inCurrentLine, G().lastPause.rows});
}

// F10 at each pause only, as a learner steps: a poll between two lines of
// a script finds none.
class Stepper : public RecordingBackend {
public:
    RunSignal Poll(const Framebuffer&, bool) override { return RunSignal::None; }
};

// F10 at every pause of the last line, the observer hearing each pause.
std::vector<ToldPause> StepAndListen(const std::vector<std::string>& before, const std::string& line) {
    toldPauses.clear();
    SetPauseObserver(RecordPause);
    Stepper backend;
    for (const std::string& typed : before) backend.TypeLine(typed);
    // The last line is typed key by key without Enter. F10 follows in its place, sent as two
    // codes: the extended-key mark, then the scan code.
    for (unsigned char c : line) backend.PressKey(c);
    backend.PressKey(kExtendedKey);
    backend.PressKey(kScanF10);
    // Far more step keys than the tested lines have commands, so no pause lacks its key.
    for (int i = 0; i < 200; ++i) backend.PressKey(kStepKey);
    RunProgram(backend);
    // Unset before returning, so the unstepped run that the caller starts next adds nothing to the
    // list. The return copies the list, and a later clear leaves the caller's result alone.
    SetPauseObserver(nullptr);
    return toldPauses;
}

class ReviewToldTest : public ScratchTest {};

// Runs the same lines twice: first stepped, to collect the pauses, then straight through with
// review on. Place k of the look back must equal pause k, both counted from 0.
TEST_F(ReviewToldTest, EachPlaceTellsWhereTheNextCommandStandsAsTheStepsPauseDid) {
    const std::string script = WriteScript("told.trt",
                                           "forward 20 right 90\n"
                                           "macro tri = repeat 3 forward 30 right 120\n"
                                           "tri up forward 10\n");
    struct Case {
        std::vector<std::string> before;
        std::string line;
    };
    // A plain line, a macro used twice, a script that defines and uses its own macro, and a line
    // with an unknown word in the middle.
    const Case cases[] = {
        {{}, "forward 50 right 90 forward 30"},
        {{"macro sq = repeat 2 forward 20 right 90"}, "sq right 45 sq"},
        {{"right 10"}, "load " + script},
        {{}, "forward 10 jump 3 forward 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<ToldPause> stepped = StepAndListen(c.before, c.line);
        // With no pauses, a review length of 0 would match and the loop below would compare
        // nothing.
        ASSERT_FALSE(stepped.empty());
        HeadlessBackend window;
        ProgramOptions options;
        options.reviewLines = true;
        ASSERT_TRUE(StartProgram(window, options));
        for (const std::string& typed : c.before) window.TypeLine(typed);
        window.TypeLine(c.line);
        // One cycle for each line typed: with one line in before, i runs over 0 and 1, the second
        // being the line under test.
        for (size_t i = 0; i <= c.before.size(); ++i) ASSERT_TRUE(RunCycle());
        ASSERT_EQ(ReviewLength(), stepped.size());
        for (uint64_t k = 0; k < stepped.size(); ++k) {
            SCOPED_TRACE(k);
            const std::optional<ReviewedScreen> shown = ScreenAfterCommands(k);
            ASSERT_TRUE(shown.has_value());
            EXPECT_EQ(shown->pause.commandNumber, stepped[k].commandNumber);
            EXPECT_EQ(shown->pause.before, stepped[k].before);
            EXPECT_EQ(shown->pause.inCurrentLine, stepped[k].inCurrentLine);
            EXPECT_EQ(shown->pause.rows, stepped[k].rows);
            // Stops the test before rows[0] is read from a list of the wrong size.
            ASSERT_EQ(shown->pause.rows.size(), 3u);
            // Checked against the literal text too, since the comparison above would accept the
            // same wrong header on both sides.
            EXPECT_EQ(shown->pause.rows[0], "Paused at user command number " + std::to_string(stepped[k].commandNumber));
        }
        EndProgram();
    }
}

// The caret row told is the row drawn: its spaces put the caret at the
// column it is drawn from, whether the hint stands right or left of it and
// when the line is shown from further along.
std::vector<std::string> caretRowsNotDrawn;

bool CaretRowDrawn(const std::string& row) {
    const size_t spaces = row.find_first_not_of(' ');
    // A character is 8 pixels wide, so a row with 11 leading spaces must have its caret at x = 88.
    // The npos test comes first because substr throws on that position, and a blank row counts as
    // not drawn.
    return spaces != std::string::npos && TextDrawnAt(8 * static_cast<int>(spaces), layout::kReportCaretY, row.substr(spaces));
}

TEST_F(ReviewToldTest, TheCaretRowToldStandsWhereItIsDrawn) {
    std::string longLine;
    // Twelve times 10 characters and the final 8 make 128, which is 1024 pixels of text.
    for (int i = 0; i < 12; ++i) longLine += "forward 1 ";
    longLine += "right 90";
    caretRowsNotDrawn.clear();
    // Rows are checked inside the observers, while the screen still shows them. Mismatches are
    // collected and asserted after the run.
    SetReportObserver([](const ShownReport& shown) {
        if (!CaretRowDrawn(shown.rows.back())) caretRowsNotDrawn.push_back(shown.rows.back());
    });
    for (const std::string& line : {longLine, std::string("sq right 45 jump 3")}) {
        SCOPED_TRACE(line);
        const std::vector<std::string> before = {"macro sq = repeat 2 forward 20 right 90"};
        toldPauses.clear();
        SetPauseObserver([](size_t, bool) {
            const std::string& row = G().lastPause.rows.back();
            if (!CaretRowDrawn(row)) caretRowsNotDrawn.push_back(row);
            // Only the number of pauses matters here, so an empty entry is enough.
            toldPauses.push_back({});
        });
        Stepper stepper;
        for (const std::string& typed : before) stepper.TypeLine(typed);
        for (unsigned char c : line) stepper.PressKey(c);
        stepper.PressKey(kExtendedKey);
        stepper.PressKey(kScanF10);
        for (int i = 0; i < 200; ++i) stepper.PressKey(kStepKey);
        RunProgram(stepper);
        SetPauseObserver(nullptr);
        // Keeps the next check from passing merely because no pause was heard.
        EXPECT_GE(toldPauses.size(), 8u);
        EXPECT_EQ(caretRowsNotDrawn, std::vector<std::string>{});
        caretRowsNotDrawn.clear();
    }
    SetReportObserver(nullptr);
    // The second line ends in this report, so a report's caret row was there to be checked as well
    // as those of the pauses.
    EXPECT_EQ(G().lastReport.message, "Unknown command \"jump\"");
}

struct ToldAnswer {
    PointAnswer answer;
    std::vector<std::string> rows;
};
std::vector<ToldAnswer> toldAnswers;

void RecordAnswer(const PointAnswer& answer, std::span<const std::string> rows) {
    // A span does not own its strings, so the rows are copied to outlast the call.
    toldAnswers.push_back({answer, {rows.begin(), rows.end()}});
}

TEST_F(ReviewToldTest, AClicksAnswerIsToldWithItsRowsAsDrawn) {
    const std::string script = WriteScript("two.trt", "forward 10\nright 90 forward 40\n");
    RecordingBackend window;
    ProgramOptions options;
    options.reviewLines = true;
    ASSERT_TRUE(StartProgram(window, options));
    // The macro line is command 1 and "left 90 sq" is command 2. The script's two lines count as 3
    // and 4, which the expected headers rely on.
    for (const std::string& line : std::vector<std::string>{"macro sq = repeat 4 forward 30 right 90", "left 90 sq", "load " + script})
        window.TypeLine(line);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(RunCycle());
    toldAnswers.clear();
    SetPointObserver(RecordAnswer);
    // From (320, 240) facing up, sq draws its left side along x = 320 from y = 240 to 210. The
    // script's first line retraces it only up to y = 230, so y = 225 still belongs to sq. Its
    // second line then runs right from (320, 230) to (360, 230), through the next point clicked.
    window.PressPoint(320, 225);  // the square's left side, drawn by sq
    window.PressPoint(340, 230);  // the script's second line
    window.PressPoint(100, 100);  // black
    window.PressPoint(320, 450);  // below the drawing area: no answer
    window.PressKey('x');
    window.PressKey(kEnter);
    ASSERT_TRUE(RunCycle());
    SetPointObserver(nullptr);
    // Four clicks but three answers, as the one below the drawing area gets none. The indexing
    // below needs exactly these three.
    ASSERT_EQ(toldAnswers.size(), 3u);
    // The caret's indent is the length of the text before the command: "macro sq = repeat 4 " has
    // 20 characters and "right 90 " has 9. The columns checked below are the same counts, starting
    // from 0, while script lines start from 1.
    const std::vector<std::vector<std::string>> rows = {
        {"Drawn by user command number 2", "macro sq = repeat 4 forward 30 right 90", std::string(20, ' ') + "^forward 30 in macro sq"},
        {"Drawn by user command number 4 - " + script + " line 2", "right 90 forward 40", std::string(9, ' ') + "^forward 40"},
        {"Nothing drew this point"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(toldAnswers[i].rows, rows[i]);
    }
    EXPECT_EQ(toldAnswers[0].answer.column, 20u);
    EXPECT_EQ(toldAnswers[1].answer.scriptName, script);
    EXPECT_EQ(toldAnswers[1].answer.scriptLine, 2);
    EXPECT_EQ(toldAnswers[1].answer.column, 9u);
    EXPECT_FALSE(toldAnswers[2].answer.place.has_value());
    EndProgram();
}

}  // namespace
