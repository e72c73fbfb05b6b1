// The screen a caller's terminal shows for a display file (N.BBS), for
// vorplund --show.
//
// Display files are mostly ANSI art: CP437 characters, colour sequences
// (SGR, ESC [ ... m) and cursor sequences (ESC [ row ; column H, the moves
// A B C D, the clears 2J and K, save and restore s u). The bytes are played
// onto an 80 x 25 screen as an ANSI terminal plays them, and the rows go out
// as text: a row when it scrolls off the top, the screen when it is cleared
// and at the end of the file. So the sequences take effect and none is ever
// passed on: the text holds printable characters and line ends only, and,
// with colours asked for, SGR sequences of this class's own making.
//
// The BBS's own control codes (0x00, ^C, ^E, BEL, ^P), which the caller
// never sees, are left out; CR returns to the row's start, LF goes down
// one row (a CR before it changes nothing). Any other control byte, and an
// escape sequence that is not one of those above (or never ends), is shown
// as the CP437 glyphs of its bytes.
//
// Memory stays that of one screen whatever the file's size: the file is
// given a piece at a time, and a sequence split between two pieces is
// played whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class DisplayScreen {
 public:
  explicit DisplayScreen(bool colours) : colours_(colours) { clear(); }

  // Plays the next `size` bytes of the file; appends the text of the rows
  // that left the screen to `text`.
  void add(const char* bytes, std::size_t size, std::string& text);
  // The end of the file: an unfinished sequence as glyphs, then the rows
  // of the screen down to the last one that shows anything.
  void finish(std::string& text);

  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

 private:
  // A colour attribute as the PC keeps it: background << 4 | text colour,
  // the text colour's bright bit being bold; bit 7 blink.
  using Attribute = std::uint8_t;
  static constexpr Attribute kPlain = 0x07;

  struct Cell {
    unsigned char ch = ' ';
    Attribute attr = kPlain;
  };
  using Row = std::array<Cell, kColumns>;

  void play(unsigned char byte, std::string& text);
  void put_glyph(unsigned char byte, std::string& text);
  void line_feed(std::string& text);
  void sequence_ends(unsigned char final_byte, std::string& text);
  // Acts on the sequence that just ended; false when it is none of those
  // this screen plays.
  bool take_effect(unsigned char final_byte, std::string& text);
  void erase_in_display(int mode, std::string& text);  // ESC [ mode J
  void erase_in_line(int mode);                        // ESC [ mode K
  void sequence_as_glyphs(std::string& text);
  bool read_parameters();
  void select_graphic_rendition();
  void erase(int from_row, int from_column, int to_row, int to_column);
  void clear();
  void flush_screen(std::string& text);
  void emit_row(const Row& row, std::string& text) const;
  int parameter(std::size_t index, int fallback) const;

  bool colours_;
  std::array<Row, kRows> screen_{};
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;  // the last column was written: the next character wraps
  int saved_row_ = 0;
  int saved_column_ = 0;
  Attribute attr_ = kPlain;
  bool reverse_ = false;
  // An escape sequence being read: "\x1b" and the bytes after it; and the
  // numbers of the one that just ended (0 where one was left empty).
  std::string sequence_;
  std::array<int, 16> parameters_{};
  std::size_t parameter_count_ = 0;
};
