// The screen of --show: the sequences of ANSI art take effect and none is
// passed on, in any pieces the file is read in.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "display_screen.h"

namespace {

std::string shown(const std::string& bytes, bool colours, std::size_t piece) {
  DisplayScreen screen(colours);
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    screen.add(bytes.data() + at, std::min(piece, bytes.size() - at), text);
  screen.finish(text);
  return text;
}

// The text must not depend on where the file's pieces end.
std::string in_any_pieces(const std::string& bytes, bool colours) {
  const std::string whole = shown(bytes, colours, bytes.size() + 1);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}})
    EXPECT_EQ(shown(bytes, colours, piece), whole) << "in pieces of " << piece;
  return whole;
}

TEST(DisplayScreen, PlaysTheFileAsACallersTerminalWould) {
  const std::string many_lines = [] {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "LINE " + std::to_string(i) + "\r\n";
    return text;
  }();
  const std::string expected_lines = [] {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "LINE " + std::to_string(i) + "\n";
    return text;
  }();
  const struct {
    std::string bytes;
    std::string plain;
  } cases[] = {
      {"\x03\a\a\x05\x10\r\nHI JOHN\r\n", "\nHI JOHN\n"},  // the BBS's own codes go
      {std::string("A\0B", 3), "AB\n"},
      {"\xc3\xb4\r\n", "├┤\n"},                                   // CP437 as UTF-8
      {"\x1b[1;33;44mGOLD\x1b[0m ON BLUE\r\n", "GOLD ON BLUE\n"},  // colours dropped
      {"\x1b[2;5HX\x1b[1;1HY", "Y\n    X\n"},                     // cursor positions
      {"ABCD\x1b[2DX\x1b[1CZ\rW", "WBXDZ\n"},                     // moves, a lone CR
      {"TOP\x1b[3BDOWN\x1b[2AUP", "TOP\n       UP\n\n   DOWN\n"},
      {"OLD TEXT\x1b[1;4H\x1b[KS", "OLDS\n"},                      // erase to the line's end
      {"J\x1b[2JOE", "J\nOE\n"},                                  // a cleared screen was seen
      {"A\x1b[sBC\x1b[uX", "AXC\n"},                              // save and restore
      {"\x1b]0;TITLE\a", "←]0;TITLE\n"},                          // no CSI: glyphs
      {"\x1b[?25lHIDDEN", "←[?25lHIDDEN\n"},                       // not ours: glyphs
      {"\x1b[5n", "←[5n\n"},
      {"\x1b[12", "←[12\n"},                                       // unfinished
      {"\x1b[1\x01X", "←[1☺X\n"},                                  // broken by a control byte
      {"\x1b[" + std::string(40, '1') + "m", "←[" + std::string(40, '1') + "m\n"},  // too long
      {std::string(81, '=') + "\r\n", std::string(80, '=') + "\n=\n"},  // wraps at 80
      {std::string(80, '-') + "\r\n", std::string(80, '-') + "\n"},      // 80 exactly: no blank row
      {many_lines, expected_lines},                               // rows scroll off in order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(in_any_pieces(c.bytes, false), c.plain);
  }
}

TEST(DisplayScreen, ColoursAreItsOwnSgrSequencesAndNothingElse) {
  const struct {
    std::string bytes;
    std::string coloured;
  } cases[] = {
      {"\x1b[1;33;44mGOLD\x1b[0m!", "\x1b[0;1;33;44mGOLD\x1b[0;37;40m!\n"},
      {"\x1b[31mRED\x1b[7mREV\x1b[27;92mGREEN", "\x1b[0;31;40mRED\x1b[0;30;41mREV\x1b[0;1;32;40mGREEN\x1b[0m\n"},
      {"\x1b[44m  \x1b[m", "\x1b[0;37;44m  \x1b[0m\n"},  // a coloured blank shows
      {"\x1b[5;45mBLINK\x1b[49;39;25m.", "\x1b[0;5;37;45mBLINK\x1b[0;37;40m.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(in_any_pieces(c.bytes, true), c.coloured);
  }
  // Whatever the file holds, an escape only ever starts an SGR of its own.
  std::string hostile;
  for (int byte = 0; byte < 256; ++byte) hostile += "\x1b[" + std::to_string(byte) + static_cast<char>(byte);
  const std::string text = in_any_pieces(hostile + "\x1b]2;X\a\x1b" + "c\x9b" + "2J", true);
  const std::string without_ours = std::regex_replace(text, std::regex("\x1b\\[0(;[0-9]+)*m"), "");
  for (const char c : without_ours)
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
}

}  // namespace
