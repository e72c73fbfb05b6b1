/*
 * Checks the blank statistics screen and the one fill makes from a set of figures, mostly by
 * splitting the bytes at line feeds and comparing whole lines or the value field. Entry i of a
 * split screen is line i + 1. The tests start from the same figures and change only what they are
 * about.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats_template.h"

namespace {

// The lines of a screen (bell characters kept), split at its line feeds;
// the last entry is what follows the last line feed.
std::vector<std::string> lines_of(const stats::Screen& screen) {
  // Starts with one empty entry for the bytes before the first line feed, so 22 line feeds give 23
  // entries.
  std::vector<std::string> lines(1);
  for (unsigned char byte : screen) {
    if (byte == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(byte));
    }
  }
  return lines;
}

const std::string kPair = "\xC3\xB4";

// The text may have at most 72 bytes: the subtraction is unsigned, and a longer text would ask for
// a huge run of blanks. Two pairs and 72 positions make the 76 bytes of a line.
std::string framed(const std::string& text) { return kPair + text + std::string(72 - text.size(), ' ') + kPair; }

TEST(StatsTemplate, HasTheFramedLayout) {
  std::vector<std::string> l = lines_of(stats::stats_template);
  ASSERT_EQ(stats::stats_template.size(), 1550u);
  ASSERT_EQ(l.size(), 23u);  // 22 lines and the final zero byte
  EXPECT_EQ(l[0], std::string("\x03\x07\x07\x05\x10"));
  EXPECT_EQ(l[1], std::string(76, '\xC2'));
  std::string pairs;
  for (int i = 0; i < 38; ++i) pairs += kPair;
  EXPECT_EQ(l[2], pairs);
  EXPECT_EQ(l[3], "\xC3\xC5" + std::string(72, '\xC1') + "\xC5\xB4");
  EXPECT_EQ(l[4], framed(" HI"));
  const char* labels[] = {
      nullptr,
      " You last called on.......................................",
      nullptr,
      " Number of public messages you left were..................",
      " Credits per public message...............................",
      " Your total credits for public messages are...............",
      nullptr,
      " Number of private messages you left were.................",
      " Credits per private message..............................",
      " Your total credits for private messages are..............",
      nullptr,
      " Your # of uploads received for your total credits is.....",
  };
  for (int i = 0; i < 12; ++i) EXPECT_EQ(l[5 + i], framed(labels[i] ? labels[i] : "")) << "line " << 6 + i;
  EXPECT_EQ(l[17], "\xC3\xC5" + std::string(72, '\xC2') + "\xC5\xB4");
  EXPECT_EQ(l[18], pairs);
  EXPECT_EQ(l[19], std::string(76, '\xC1'));
  // Only the length of the notice is checked, so its wording can change without touching this
  // test.
  EXPECT_EQ(l[20].size(), 76u);
  EXPECT_EQ(l[21], std::string("\x05\x10"));
  // Built by count, because a string made from the literal "\0" would be empty.
  EXPECT_EQ(l[22], std::string(1, '\0'));
}

// The date is given day first, while the screen shows the month first: {7, 3, 1993} appears as
// 3/7/1993.
stats::Figures figures() {
  return {"JOHN SMITH", {7, 3, 1993}, 3, 0.5f, 1.5f, 12, 2.0f, 24.0f, 26.0f, false};
}

// Positions 62 to 74 of a line: the value field.
std::string value_field(const std::string& line) { return line.substr(61, 13); }

TEST(StatsTemplate, FillsInTheNameAndTheFigures) {
  std::vector<std::string> l = lines_of(stats::fill(figures()));
  // The name starts at position 7: two border bytes, " HI" in positions 3 to 5, and one blank of
  // the template.
  EXPECT_EQ(l[4], framed(" HI JOHN SMITH"));
  EXPECT_EQ(value_field(l[6]), "3/7/1993     ");
  EXPECT_EQ(value_field(l[8]), "3            ");
  EXPECT_EQ(value_field(l[9]), "0.5          ");
  EXPECT_EQ(value_field(l[10]), "1            ");  // 1.5 truncated
  EXPECT_EQ(value_field(l[12]), "12           ");
  EXPECT_EQ(value_field(l[13]), "2            ");
  EXPECT_EQ(value_field(l[14]), "24           ");
  EXPECT_EQ(value_field(l[16]), "26           ");
  // Only the value fields and the name changed.
  std::vector<std::string> blank = lines_of(stats::stats_template);
  for (int i : {6, 8, 9, 10, 12, 13, 14, 16}) {
    EXPECT_EQ(l[i].substr(0, 61), blank[i].substr(0, 61));
    EXPECT_EQ(l[i].substr(74), kPair);
  }
}

TEST(StatsTemplate, ValueFormats) {
  // The long figures sit at the limit of 13 characters. As a float, 1e13 is 9999999827968, which
  // just fits; its negative needs 14 and changes to exponent form, while -999999995904 has exactly
  // 13 with its sign.
  const struct {
    float rate;
    float credits;
    const char* rate_text;
    const char* credits_text;
  } cases[] = {
      {0.5f, 1.5f, "0.5", "1"},
      {2.0f, -2.7f, "2", "-2"},
      {1.0f / 3.0f, 32767.9f, "0.3333", "32767"},
      // Whole figures, not held at 16 bits, up to the 13 positions.
      {123456.0f, 40000.0f, "1.235e+05", "40000"},
      {1e-5f, -1e9f, "1e-05", "-1000000000"},
      {1.0f, 1e13f, "1", "9999999827968"},
      {1.0f, -0.5f, "1", "0"},
      {1.0f, -1e12f, "1", "-999999995904"},
      // Longer ones in exponent form, never cut.
      {1.0f, -1e13f, "1", "-1e+13"},
      {1.0f, 3e38f, "1", "3e+38"},
      {0.0f, 0.0f, "0", "0"},
  };
  for (const auto& c : cases) {
    stats::Figures f = figures();
    f.public_rate = c.rate;
    f.total_credits = c.credits;
    std::vector<std::string> l = lines_of(stats::fill(f));
    const auto padded = [](const std::string& text) { return text + std::string(13 - text.size(), ' '); };
    EXPECT_EQ(value_field(l[9]), padded(c.rate_text));
    EXPECT_EQ(value_field(l[16]), padded(c.credits_text));
  }
  stats::Figures f = figures();
  f.date = {31, 12, 2024};
  // The lowest 32-bit count takes 11 characters with its sign, so it still fits the field whole.
  f.public_count = INT32_MIN;
  std::vector<std::string> l = lines_of(stats::fill(f));
  EXPECT_EQ(value_field(l[6]), "12/31/2024   ");
  EXPECT_EQ(value_field(l[8]), "-2147483648  ");
}

TEST(StatsTemplate, LongNamesStopAtTheBorder) {
  stats::Figures f = figures();
  // 68 bytes fill positions 7 to 74, right up to the border at 75.
  std::string name68(68, 'N');
  f.name = name68.c_str();
  EXPECT_EQ(lines_of(stats::fill(f))[4], kPair + " HI " + name68 + kPair);
  // Twelve bytes too many, which would run over the border if the name were not cut. The figures
  // hold only a pointer, so the string has to stay alive until fill returns.
  std::string name80 = name68 + "XXXXXXXXXXXX";
  f.name = name80.c_str();
  EXPECT_EQ(lines_of(stats::fill(f))[4], kPair + " HI " + name68 + kPair);
}

TEST(StatsTemplate, NoBeepTurnsTheBellsIntoLineFeeds) {
  stats::Figures f = figures();
  f.nobeep = true;
  stats::Screen screen = stats::fill(f);
  EXPECT_EQ(std::string(screen.begin(), screen.begin() + 6), std::string("\x03\n\n\x05\x10\n"));
  stats::Screen beeping = stats::fill(figures());
  EXPECT_EQ(std::string(screen.begin() + 6, screen.end()), std::string(beeping.begin() + 6, beeping.end()));
}

}  // namespace
