// The console's printf: the format's text and the arguments' text apart.
#include "console_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pieces of a formatted line, arguments' text in [brackets].
std::string pieces(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  const int length = con_detail::format_pieces(format, args, [&](const char* text, std::size_t size, bool argument) {
    out += argument ? "[" + std::string(text, size) + "]" : std::string(text, size);
  });
  va_end(args);
  return length < 0 ? "error" : out + "/" + std::to_string(length);
}

TEST(ConsoleFormat, ArgumentsTextIsAPieceOfItsOwnAndNumbersFormatAsPrintfDoes) {
  EXPECT_EQ(pieces("\r\n%s Is NOT Locked Out", "J\rOE"), "\r\n[J\rOE] Is NOT Locked Out/24");
  EXPECT_EQ(pieces("\rLine # %05ld", 7L), "\rLine # 00007/13");
  EXPECT_EQ(pieces("%-4d|%u|%x|%zu|%lld", -3, 4u, 255u, std::size_t{9}, 10LL), "-3  |4|ff|9|10/14");
  EXPECT_EQ(pieces("%.2s%c%%", "abc", 'z'), "[ab][z]%/4");
  EXPECT_EQ(pieces("no conversion"), "no conversion/13");
}

}  // namespace
