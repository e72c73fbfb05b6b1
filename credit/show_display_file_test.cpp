// The display text of --show, made piece by piece: the pieces a file is read
// in never change the text, a CR LF split between two pieces included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "show_display_file.h"

namespace {

std::string in_pieces(const std::string& bytes, std::size_t piece) {
  DisplayText display;
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    display.add(bytes.data() + at, std::min(piece, bytes.size() - at), text);
  display.finish(text);
  return text;
}

TEST(DisplayText, IsTheSameInAnyPieces) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\x03\a\a\x05\x10\r\nHI JOHN\r\n", "\nHI JOHN\n"},      // the screen's own codes go
      {std::string("A\0B", 3), "AB"},                          // so does a zero byte
      {"\xc3\xb4\r\n", "├┤\n"},                                // CP437 as UTF-8
      {"J\x1b[2J\rOE", "J←[2J♪OE"},                           // a lone CR is a glyph
      {"\r\r\n\n", "♪\n\n"},                                   // CR CR LF: one glyph, one line end
      {"END\r", "END♪"},                                       // a CR at the very end
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      SCOPED_TRACE(c.text + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(in_pieces(c.bytes, piece), c.text);
    }
  }
}

}  // namespace
