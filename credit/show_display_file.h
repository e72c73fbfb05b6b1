// vorplund --show FILE: a display file (N.BBS) as the caller will see it.
#pragma once

#include <cstddef>
#include <string>

// The text of a display file for a UTF-8 terminal, made piece by piece so
// that a file of any size is shown in a fixed amount of memory: CR LF line
// ends become LF; the screen's own control codes, which the BBS acts on and
// the caller never sees (0x00, ^C, ^E, BEL, ^P), are left out; every other
// byte outside printable ASCII, a control byte of a caller's name among
// them, is shown as its CP437 glyph. A CR at the end of one piece is held
// until the next piece shows whether an LF follows it.
class DisplayText {
 public:
  // Appends the text of the next `size` bytes of the file to `text`.
  void add(const char* bytes, std::size_t size, std::string& text);
  // Appends what the end of the file leaves: a CR held, as its glyph.
  void finish(std::string& text);

 private:
  bool held_cr_ = false;
};

// Writes the display text of `dos_path` to standard output. Returns the exit
// code: 0, or 2 when the file cannot be read (reported on standard error).
int show_display_file(const std::string& dos_path);
