/*
 * Plays display-file bytes onto a grid of characters and attributes, and turns rows into text as
 * they leave it. Each byte goes through play(), which collects escape sequences in sequence_,
 * moves the cursor, drops the byte or puts a glyph. A complete sequence is parsed and acted on, or
 * shown as glyphs when either step fails. Rows reach the text from line_feed() and flush_screen(),
 * both through emit_row(). Cursor, colours and a half-read sequence persist between add() calls,
 * so finish() must come last to bring out what remains.
 */
#include "display_screen.h"

#include <algorithm>

#include "cp437.h"
#include "renderer.h"

namespace {

// A sequence longer than this is no sequence of a display file.
constexpr std::size_t kLongestSequence = 32;
// A number of a sequence beyond this is held there.
constexpr int kLargestParameter = 9999;

bool is_screen_control(unsigned char byte) {
  return byte == 0x00 || byte == 0x03 || byte == 0x05 || byte == 0x07 || byte == 0x10;
}

// Only the background makes an empty cell visible: a space on blue counts as content, a bright or
// blinking one on black does not.
bool is_blank(unsigned char ch, std::uint8_t attr) { return (ch == ' ' || ch == 0) && (attr & 0x70) == 0; }

}  // namespace

void DisplayScreen::add(const char* bytes, std::size_t size, std::string& text) {
  for (std::size_t i = 0; i < size; ++i) play(static_cast<unsigned char>(bytes[i]), text);
}

void DisplayScreen::finish(std::string& text) {
  // Goes before the flush, because these glyphs land on the screen and may even scroll it.
  sequence_as_glyphs(text);
  flush_screen(text);
  clear();
}

void DisplayScreen::play(unsigned char byte, std::string& text) {
  if (!sequence_.empty()) {
    const bool introducer = sequence_.size() == 1 && byte == '[';
    const bool inside = sequence_.size() > 1 && byte >= 0x20 && byte <= 0x3F;
    const bool final_byte = sequence_.size() > 1 && byte >= 0x40 && byte <= 0x7E;
    // The limit holds back parameter bytes only: a sequence of 32 bytes can still take its final
    // byte, while one more digit turns it all into glyphs.
    if ((introducer || inside) && sequence_.size() < kLongestSequence) {
      sequence_ += static_cast<char>(byte);
      return;
    }
    if (final_byte) {
      sequence_ += static_cast<char>(byte);
      sequence_ends(byte, text);
      return;
    }
    // Not a sequence after all: its bytes are characters, and this byte is
    // played as if none had come before it.
    sequence_as_glyphs(text);
  }
  if (byte == 0x1B) {
    sequence_ = "\x1b";
  } else if (byte == '\r') {
    column_ = 0;
    wrap_pending_ = false;
  } else if (byte == '\n') {
    column_ = 0;
    line_feed(text);
  } else if (!is_screen_control(byte)) {
    put_glyph(byte, text);
  }
}

void DisplayScreen::put_glyph(unsigned char byte, std::string& text) {
  if (wrap_pending_) {
    column_ = 0;
    line_feed(text);
  }
  Attribute attr = attr_;
  // Swaps the two three-bit colours and leaves bright and blink in place: 0x1E becomes 0x69. attr_
  // itself stays unswapped, so code 27 needs only to drop the flag.
  if (reverse_) attr = static_cast<Attribute>((attr & 0x88) | (attr & 0x07) << 4 | (attr & 0x70) >> 4);
  screen_[row_][column_] = {byte, attr};
  // The cursor stays in the last column and the wrap waits for the next glyph, so 80 characters
  // followed by CR LF give no blank row.
  if (column_ + 1 < kColumns)
    ++column_;
  else
    wrap_pending_ = true;
}

void DisplayScreen::line_feed(std::string& text) {
  wrap_pending_ = false;
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  emit_row(screen_[0], text);
  std::move(screen_.begin() + 1, screen_.end(), screen_.begin());
  // The shift leaves the old bottom row's cells in place, so they are blanked here.
  screen_[kRows - 1] = Row{};
}

bool DisplayScreen::read_parameters() {
  parameter_count_ = 0;
  parameters_.fill(0);
  bool in_number = false;
  // Between "ESC [" and the final byte: digits and semicolons only.
  for (std::size_t i = 2; i + 1 < sequence_.size(); ++i) {
    const char c = sequence_[i];
    if (c == ';') {
      // Fifteen semicolons, which part sixteen numbers, are the most that fit; one more makes the
      // sequence unplayable.
      if (++parameter_count_ >= parameters_.size()) return false;
      in_number = false;
    } else if (c >= '0' && c <= '9') {
      int& value = parameters_[parameter_count_];
      // Clamping after each digit keeps the product below 100,000, so a long run of digits cannot
      // overflow.
      value = std::min(value * 10 + (c - '0'), kLargestParameter);
      in_number = true;
    } else {
      return false;
    }
  }
  // Until here the count is of semicolons: "1;33;44" has 2 and becomes 3, while an empty list
  // stays at 0.
  if (in_number || parameter_count_ > 0) ++parameter_count_;
  return true;
}

int DisplayScreen::parameter(std::size_t index, int fallback) const {
  // An explicit 0 counts as left out, so ESC [ 0 A moves up one row like ESC [ A.
  return index < parameter_count_ && parameters_[index] != 0 ? parameters_[index] : fallback;
}

void DisplayScreen::sequence_ends(unsigned char final_byte, std::string& text) {
  if (!read_parameters() || !take_effect(final_byte, text)) {
    sequence_as_glyphs(text);
    return;
  }
  wrap_pending_ = false;
  sequence_.clear();
}

bool DisplayScreen::take_effect(unsigned char final_byte, std::string& text) {
  const int n = parameter(0, 1);
  switch (final_byte) {
    case 'm': select_graphic_rendition(); return true;
    case 'H':
    case 'f':
      // Sequences count from 1 and the grid from 0: ESC [ 2;5H gives row 1, column 4. The fallback
      // of 1 keeps both from going below 0.
      row_ = std::min(parameter(0, 1), kRows) - 1;
      column_ = std::min(parameter(1, 1), kColumns) - 1;
      return true;
    case 'A': row_ = std::max(row_ - n, 0); return true;
    case 'B': row_ = std::min(row_ + n, kRows - 1); return true;
    case 'C': column_ = std::min(column_ + n, kColumns - 1); return true;
    case 'D': column_ = std::max(column_ - n, 0); return true;
    case 's':
      // Saves the position only, not the colours; a restore with no save before it goes to the top
      // left.
      saved_row_ = row_;
      saved_column_ = column_;
      return true;
    case 'u':
      row_ = saved_row_;
      column_ = saved_column_;
      return true;
    case 'J': erase_in_display(parameter(0, 0), text); return true;
    case 'K': erase_in_line(parameter(0, 0)); return true;
    default: return false;
  }
}

void DisplayScreen::erase_in_display(int mode, std::string& text) {
  if (mode == 2) {
    // The caller saw this screen before it was cleared.
    flush_screen(text);
    // Unlike erase(), this also homes the cursor and leaves plain cells whatever the current
    // background. The colours in attr_ stay in force.
    clear();
  } else if (mode == 1) {
    erase(0, 0, row_, column_);
  } else {
    erase(row_, column_, kRows - 1, kColumns - 1);
  }
}

void DisplayScreen::erase_in_line(int mode) {
  if (mode == 2)
    erase(row_, 0, row_, kColumns - 1);
  else if (mode == 1)
    erase(row_, 0, row_, column_);
  else
    erase(row_, column_, row_, kColumns - 1);
}

void DisplayScreen::sequence_as_glyphs(std::string& text) {
  const std::string bytes = sequence_;
  sequence_.clear();
  // Uses put_glyph() rather than play(), so the escape byte shows as a character instead of
  // starting a new sequence.
  for (const char byte : bytes) put_glyph(static_cast<unsigned char>(byte), text);
}

void DisplayScreen::select_graphic_rendition() {
  // ESC [ m has no numbers; taking one anyway reads the zero left by the fill, which is a reset.
  const std::size_t count = std::max<std::size_t>(parameter_count_, 1);
  for (std::size_t i = 0; i < count; ++i) {
    const int code = parameters_[i];
    // `keep` masks the bits that survive: 0xF8 replaces the text colour alone, 0x8F the
    // background, and 0xF0 the text colour with its bright bit.
    const auto set = [this](Attribute keep, int value) { attr_ = static_cast<Attribute>((attr_ & keep) | value); };
    if (code == 0) {
      attr_ = kPlain;
      reverse_ = false;
    } else if (code == 1) {
      attr_ |= 0x08;
    } else if (code == 22) {
      attr_ &= static_cast<Attribute>(~0x08);
    } else if (code == 5) {
      attr_ |= 0x80;
    } else if (code == 25) {
      attr_ &= static_cast<Attribute>(~0x80);
    } else if (code == 7 || code == 27) {
      reverse_ = code == 7;
    } else if (code >= 30 && code <= 37) {
      set(0xF8, con_detail::ansi_colour(code - 30));
    } else if (code == 39) {
      set(0xF8, 7);
    } else if (code >= 40 && code <= 47) {
      set(0x8F, con_detail::ansi_colour(code - 40) << 4);
    } else if (code == 49) {
      set(0x8F, 0);
    } else if (code >= 90 && code <= 97) {
      set(0xF0, 0x08 | con_detail::ansi_colour(code - 90));
    } else if (code >= 100 && code <= 107) {
      set(0x8F, con_detail::ansi_colour(code - 100) << 4);
    }
  }
}

void DisplayScreen::erase(int from_row, int from_column, int to_row, int to_column) {
  // Erased cells take the current background, so clearing a line while blue is set leaves a bar
  // that counts as content.
  const Cell blank{' ', static_cast<Attribute>(attr_ & 0x70 ? (attr_ & 0x70) | 0x07 : kPlain)};
  for (int r = from_row; r <= to_row; ++r) {
    // The range runs in reading order with both ends included: from row 3, column 10 to the last
    // cell, row 3 starts at 10 and later rows are erased whole.
    const int first = r == from_row ? from_column : 0;
    const int last = r == to_row ? to_column : kColumns - 1;
    for (int c = first; c <= last; ++c) screen_[r][c] = blank;
  }
}

void DisplayScreen::clear() {
  for (Row& row : screen_) row = Row{};
  row_ = column_ = 0;
  wrap_pending_ = false;
}

void DisplayScreen::flush_screen(std::string& text) {
  // Stays at -1 for an empty screen, which then gives no text; blank rows above the last visible
  // one are kept.
  int last = -1;
  for (int r = 0; r < kRows; ++r)
    for (const Cell& cell : screen_[r])
      if (!is_blank(cell.ch, cell.attr)) last = r;
  for (int r = 0; r <= last; ++r) emit_row(screen_[r], text);
}

void DisplayScreen::emit_row(const Row& row, std::string& text) const {
  int end = kColumns;
  while (end > 0 && is_blank(row[end - 1].ch, row[end - 1].attr)) --end;
  // Each row starts from plain and is reset at its end, so its colours do not depend on the row
  // before.
  Attribute shown = kPlain;
  for (int c = 0; c < end; ++c) {
    const Cell& cell = row[c];
    if (colours_ && cell.attr != shown) {
      shown = cell.attr;
      // Starts with a reset and then names everything in force, so bright or blink from the
      // previous cell cannot linger.
      text += "\x1b[0";
      if (shown & 0x08) text += ";1";
      if (shown & 0x80) text += ";5";
      text += ";3" + std::to_string(con_detail::ansi_colour(shown)) + ";4" +
              std::to_string(con_detail::ansi_colour(shown >> 4)) + "m";
    }
    // An escape character stored as a glyph goes through the CP437 table, so it never reaches the
    // text as a raw byte.
    if (cell.ch >= 0x20 && cell.ch < 0x7F)
      text += static_cast<char>(cell.ch);
    else
      text += con_detail::cp437_utf8(cell.ch);
  }
  if (colours_ && shown != kPlain) text += "\x1b[0m";
  text += '\n';
}
