// The DOS text console, stood in for on Linux.
//
// The programs draw on a model of the PC's 80 x 25 text screen: cells of
// (CP437 byte, attribute), a text window, a cursor relative to that window,
// a text colour and a background colour. When standard output is a terminal
// the model is rendered with ANSI sequences, coalesced (before every key
// wait, at exit, and otherwise at most every few tens of milliseconds).
// When it is not a terminal the programs' plain text is written as printed,
// "\r\n" included, with no escape sequences.
//
// Colour numbers are the PC's: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light gray, 8-15 their bright forms.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace con {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Text window in screen coordinates, counted from 1. A window that does not
// fit the screen is ignored, as the DOS call does.
void window(int left, int top, int right, int bottom);
void textcolor(int colour);       // 0-15, applies to cells written from now on
void textbackground(int colour);  // 0-15 (0-7 on a real PC)
// Fills the window with blanks in the current colours; cursor to (1,1).
void clrscr();
// Moves the cursor within the window; a position outside it is ignored.
void gotoxy(int column, int row);

// Console output. "\r" returns to column 1, "\n" goes down one row (scrolling
// the window on its last row), BEL rings the bell, and text past the right
// edge wraps to the next row. The text of a cprintf %s or %c argument (a
// caller's name, a path) is shown as it stands: its control bytes are
// characters on the screen, never acted on. Program text with line ends
// goes through cputs or the format itself.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vcprintf(const char* format, va_list args);
void cputs(const char* text);
void putch(int byte);

// Errors and warnings. Text of cputs or cprintf that begins, after its line
// ends, with "Error" or "Warning" is a message, and so is everything one
// report call writes (for the fixed texts that begin otherwise). A message
// is shown like any text and also kept; see mirror_messages.
int report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// From now on each message also goes to standard error as one plain line
// "<program>: <message>" (no colour, no screen codes, its line ends one
// blank), unless standard error is the file the screen goes to.
void mirror_messages(const char* program);
// The messages written so far, each as one line of console text (CP437
// bytes as written, its line ends one blank): plain_line makes it the line
// standard error had.
const std::vector<std::string>& messages();
// For a run that ends in failure: the line last written (the cursor's, or
// the one above an empty cursor line) is the failure's word. When no
// message has said it, it becomes one, so that a failure whose text does
// not begin as a message still reaches standard error and the run's log.
void report_unmarked_last_line();
// Any text as such a plain line: line ends one blank, every other byte
// outside printable ASCII its CP437 glyph in UTF-8 (so no tab or control
// byte remains).
std::string plain_line(const std::string& text);

// True when standard output is a terminal the console draws on in colour
// (not TERM=dumb, no NO_COLOR): for output of the programs' own that is to
// look as the console would. Sets up no console.
bool terminal_shows_colour();

// Reads one key without echo. Extended keys come as 0 followed by the DOS
// scan code on the next call (Left arrow = 75). When standard input is not a
// terminal one byte is read; end of input counts as a key (returns '\r').
int getch();

// DOS line input. buffer[0] holds the most characters accepted plus one;
// on return buffer[1] holds the count typed and the characters follow from
// buffer[2], terminated by a zero. Ordinary keys are echoed; Backspace and
// Left arrow erase the last character; other extended keys are ignored;
// Enter (or end of input) ends the line. Returns buffer + 2.
char* cgets(char* buffer);

// True once a key wait has met the end of input (a script that ran out, or
// /dev/null); every later key wait returns '\r' at once. A dialogue that
// must not take that for an answer asks this after a line input.
bool input_ended();

// For a line rewritten in place for every item of a long scan (a progress
// counter): true when printing it now would be seen, i.e. when a render of
// the terminal is due. Callers print the progress line when this says so and
// always once more when the scan ends, so the screen ends exactly as
// printing it for every item would leave it, without formatting it millions
// of times. Cheap enough to call per item. Always true on the memory console.
bool progress_due();

// One cell of the screen model.
struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;  // background << 4 | text colour
};

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
// Test hooks, only in the tests' hooked build of the platform: the programs
// never read the screen back, nor run without a terminal or plain output.

// Snapshot access to the model (rows and columns counted from 1).
Cell cell(int column, int row);
// The characters of one screen row, trailing blanks kept (80 bytes).
std::string row_text(int row);
int wherex();  // cursor column within the window
int wherey();  // cursor row within the window

// Runs the console over the in-memory model only (no terminal, no
// plain-text output), with keys taken from `keys` in order; once they are
// used up every key wait returns '\r'. Each byte of `keys` is one getch
// result, so an extended key is its two bytes: std::string("\0K", 2) is
// Left. Resets the model to a blank light-gray-on-black screen with the
// full-screen window.
void use_memory_console(const std::string& keys);
// Everything written through the console since use_memory_console, as the
// plain-text output would carry it.
const std::string& memory_output();
#endif

}  // namespace con
