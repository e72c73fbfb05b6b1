// vorplund --show FILE: a display file (N.BBS) as the caller will see it.
#pragma once

#include <string>

// The text of a display file for a UTF-8 terminal: CR LF line ends become
// LF; the screen's own control codes, which the BBS acts on and the caller
// never sees (0x00, ^C, ^E, BEL, ^P), are left out; every other byte
// outside printable ASCII, a control byte of a caller's name among them, is
// shown as its CP437 glyph.
std::string display_text(const std::string& bytes);

// Writes the display text of `dos_path` to standard output. Returns the exit
// code: 0, or 2 when the file cannot be read (reported on standard error).
int show_display_file(const std::string& dos_path);
