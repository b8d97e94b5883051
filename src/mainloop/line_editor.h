#pragma once

#include <string>
#include <string_view>

// Reads one command line, echoed right of the prompt with "_" as cursor.
// Backspace is the only editing key; Enter ends the line. Up and Down put
// an earlier line of the run's history into the row, as if it had been
// typed; the line ended by Enter is added to the history. F12 saves a
// picture, PageUp and PageDown change the speed. The row
// starts with `typed` in it, as if typed (a line a rerun cut short).
std::string ReadCommandLine(std::string_view typed = {});

void ClearInputRow();
void EchoInput(std::string_view text);

// Told the text of the input row before each key is read (the web page
// gives it to screen readers as its text field's). One at a time.
using InputRowObserver = void (*)(std::string_view text);
void SetInputRowObserver(InputRowObserver observer);
