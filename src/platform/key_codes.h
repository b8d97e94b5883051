// The key codes of a PC keyboard, as every back end queues them and the line
// editor and run control read them. A typed character is its code in the PC
// character set; a key that types nothing is one code below 32, or, for a
// cursor or function key, kExtendedKey followed by the key's scan code.
#pragma once

inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;

// Ctrl with a letter gives the letter's place in the alphabet: Ctrl+A is 1.
constexpr int ControlCode(char letter) { return (letter | 0x20) - 'a' + 1; }
// At the prompt Ctrl+C is a code like any other; while commands run it stops
// them, as the break key (Pause) does.
inline constexpr int kControlC = ControlCode('c');

// The code before a scan code: the key is a cursor or function key.
inline constexpr int kExtendedKey = 0;

// Scan codes, each sent after kExtendedKey.
inline constexpr int kScanHome = 0x47;
inline constexpr int kScanUp = 0x48;
inline constexpr int kScanPageUp = 0x49;
inline constexpr int kScanLeft = 0x4B;
inline constexpr int kScanRight = 0x4D;
inline constexpr int kScanEnd = 0x4F;
inline constexpr int kScanDown = 0x50;
inline constexpr int kScanPageDown = 0x51;
inline constexpr int kScanInsert = 0x52;
inline constexpr int kScanDelete = 0x53;
// F1 to F10 follow each other; F11 and F12 came later and lie elsewhere.
inline constexpr int kScanF1 = 0x3B;
inline constexpr int kScanF8 = 0x42;
inline constexpr int kScanF10 = 0x44;
inline constexpr int kScanF11 = 0x85;
inline constexpr int kScanF12 = 0x86;
// Ctrl with Left, Right, End and Home: going back and forth through the
// last line's commands (the screen after each), to its start and its end.
inline constexpr int kReviewBackKey = 0x73;
inline constexpr int kReviewForwardKey = 0x74;
inline constexpr int kReviewEndKey = 0x75;
inline constexpr int kReviewStartKey = 0x77;

// The scan code of the function key F<number>, 1 to 12.
constexpr int FunctionKeyScanCode(int number) { return number <= 10 ? kScanF1 + number - 1 : kScanF11 + number - 11; }
static_assert(FunctionKeyScanCode(8) == kScanF8 && FunctionKeyScanCode(10) == kScanF10 &&
              FunctionKeyScanCode(12) == kScanF12);

// Pseudo-codes that only a queue of keys made by a program holds (the
// headless back end's): found at the front of the queue while a line runs,
// the first stops the run as the break key does, the second asks for a
// picture of the screen as F12 does. At the prompt both are dropped.
inline constexpr int kBreakKey = -2;
inline constexpr int kPictureKey = -3;
// The keys of a run being watched, as a poll finds them: F8 (pause, go on),
// F10 (one command), PageUp and PageDown (faster, slower).
inline constexpr int kPauseKey = -4;
inline constexpr int kStepKey = -5;
inline constexpr int kFasterKey = -6;
inline constexpr int kSlowerKey = -7;
// The script the program watches was saved (turtle --watch): while a line
// runs it stops the run, and WaitKey returns it at the prompt; either way
// the program then runs the script again from the start-up state. The
// window's back end returns it too.
inline constexpr int kScriptSavedKey = -8;
// A click on the screen while the prompt waits (Backend::WantPoints): the
// back end holds where (Backend::TakePoint). Only WaitKey hands it out.
inline constexpr int kPointKey = -9;
// The review keys as a poll finds them while a run is paused: one place
// back, one on, to the line's start, to where the run stands.
inline constexpr int kPausedBackKey = -10;
inline constexpr int kPausedForwardKey = -11;
inline constexpr int kPausedStartKey = -12;
inline constexpr int kPausedEndKey = -13;
