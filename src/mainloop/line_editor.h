#pragma once

#include <string>
#include <string_view>

// Reads one command line, echoed right of the prompt with "_" as cursor.
// Backspace is the only editing key; Enter ends the line.
std::string ReadCommandLine();

void ClearInputRow();
void EchoInput(std::string_view text);

// Called for F12 at the prompt; set by the picture-saving code.
using ExtendedKeyHandler = void (*)(int scanCode);
void SetExtendedKeyHandler(ExtendedKeyHandler handler);
