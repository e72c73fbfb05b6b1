#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "callers_log.h"
#include "log_line.h"

namespace {

std::string normalised(const std::string& piece) {
  std::string line(piece.size() + 1, 'x');
  normalise_line(piece.data(), piece.size(), line.data());
  return line.c_str();
}

TEST(NormaliseLine, UpperCasesDropsLeadingBlanksAndTheLineEnd) {
  EXPECT_EQ(normalised("  public message in area 4\r\n"), "PUBLIC MESSAGE IN AREA 4");
  EXPECT_EQ(normalised("Private \x81x 3\r\n"), "PRIVATE \x81X 3");  // only a-z change
  // The line end goes, CR LF or a line feed alone; a piece without one
  // (a last line, the first piece of a long line) keeps all its text.
  EXPECT_EQ(normalised("no cr lf"), "NO CR LF");
  EXPECT_EQ(normalised("x\n"), "X");
  EXPECT_EQ(normalised("\n"), "");
  EXPECT_EQ(normalised("\r\n"), "");
  EXPECT_EQ(normalised("a\r"), "A\r");
  EXPECT_EQ(normalised("a\r\r\n"), "A\r");
  EXPECT_EQ(normalised("   "), "");
  EXPECT_EQ(normalised(std::string("ab\0cd\r\n", 7)), "AB");  // the text ends at the NUL
  EXPECT_EQ(normalised(std::string("abcd\0\r\n", 7)), "ABCD");
  EXPECT_EQ(normalised("`az{@AZ[\r\n"), "`AZ{@AZ[");
  EXPECT_EQ(normalised(std::string(81, 'a')), std::string(81, 'A'));
}

std::string name_from(const char* line) {
  char name[kCallerNameSize];
  std::memset(name, 'x', sizeof name);
  take_name(line, name, sizeof name);
  for (std::size_t i = std::strlen(name); i < sizeof name; ++i) EXPECT_EQ(name[i], '\0') << "byte " << i;
  return name;
}

TEST(TakeName, FollowsTheNameLineRules) {
  const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"   JOHN SMITH called at 10:15\r\n", "JOHN SMITH"},
      {"   SYSOP called at 10:15\r\n", "SYSOP"},
      {"   Sysop CALLED at 10:15\r\n", "Sysop"},  // keeps the log's case
      {"    JOHN SMITH called\r\n", " JOHN SMITH"},
      {"   SYSOP calledx at 1\r\n", "SYSOP calledx"},
      // The name runs up to the first "called" that stands alone.
      {"   MARY ANN JONES called at 10:15\r\n", "MARY ANN JONES"},
      {"   A B C D E called\r\n", "A B C D E"},
      {"   A B C called\n", "A B C"},
      {"   A B C called", "A B C"},
      {"   MARY ANN JONES Called\rx", "MARY ANN JONES"},
      {"   A B C calledx D called at 1\r\n", "A B C calledx D"},
      {"   A B Ccalled D E\r\n", "A B"},  // no "called" alone: up to the second blank
      {"   called A B called at\r\n", "called A B"},  // "called" as the first word is a name
      {"   A B C called called at\r\n", "A B C"},
      // Fewer than two blanks: up to the line end.
      {"   SYSOP called\r\n", "SYSOP"},
      {"   JOHN SMITH\r\n", "JOHN SMITH"},
      {"   JOHN\n", "JOHN"},
      {"   JOHN\r", "JOHN\r"},
      {"abcJOHN", "JOHN"},
      {"ab", "ab"},  // shorter than three characters: left as it is
      {"   \r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(name_from(c.line), c.name) << c.line;
  // A name line of a full piece: 78 characters after the three.
  std::string piece = "   " + std::string(78, 'N');
  EXPECT_EQ(name_from(piece.c_str()), std::string(78, 'N'));
}

const int16_t kExcluded[] = {12, 7};

CountRules rules(const char* options) {
  CountRules r;
  std::string o = options;
  auto has = [&o](const char* word) { return (" " + o + " ").find(std::string(" ") + word + " ") != std::string::npos; };
  if (has("/p")) r.opt_p = 1;
  if (has("/pr")) r.opt_p = -2;
  if (has("/m")) r.opt_m = 1;
  if (has("/r")) r.opt_r = 1;
  if (has("/l")) r.opt_l = 1;
  if (has("/e")) {
    r.excluded = kExcluded;
    r.excluded_count = 2;
  }
  return r;
}

// "pub N", "prv N", "stop" or "-" for a line that counts nothing.
std::string verdict(const char* line, const char* options) {
  LineCount c = classify_line(line, rules(options));
  switch (c.kind) {
    case LineCount::kPublic:
      return "pub " + std::to_string(c.amount);
    case LineCount::kPrivate:
      return "prv " + std::to_string(c.amount);
    case LineCount::kEndScan:
      return "stop";
    case LineCount::kNothing:
      break;
  }
  return "-";
}

TEST(ClassifyLine, CountsEachKindOfLineUnderEachOption) {
  // "/e" excludes areas 12 and 7.
  const struct {
    const char* line;
    const char* options;
    const char* expected;
  } cases[] = {
      // Non-public message lines.
      {"NON-PUBLIC MAIL IN AREA 3", "", "prv 1"},
      {"NON-PUBLIC MAIL IN AREA 3", "/pr", "prv 1"},
      {"NON-PUBLIC MAIL IN AREA 3", "/r", "prv 1"},  // "/r" does not stop these
      {"NON-PUBLIC MAIL IN AREA 3", "/p", "-"},
      {"NON-PUBLIC MAIL IN AREA 12", "/e", "-"},
      {"NON-PUBLIC MAIL", "", "-"},
      {"NON-PUBLI 5", "", "-"},    // span 9
      {"NON-PUBLICS 5", "", "prv 1"},
      // Private message lines.
      {"PRIVATE MAIL 12", "", "prv 1"},
      {"PRIVATE MAIL 12", "/e", "-"},
      {"PRIVATE MAIL 13", "/e", "prv 1"},
      {"PRIVATE MAIL 12", "/r", "-"},
      {"PRIVATE MAIL 12", "/p", "-"},
      {"PRIVATE MAIL", "", "-"},
      {"PARTIVE X 3", "", "prv 1"},  // the span sees letters, not their order
      {"PRIVATE MAIL 65548", "/e", "-"},  // area number in 16 bits: 12
      {"PRIVATEER 3", "", "-"},      // span 9
      // Public message lines.
      {"PUBLIC MESSAGE IN AREA 4", "", "pub 1"},
      {"PUBLIC MESSAGE IN AREA 4", "/r", "stop"},
      {"PUBLIC MESSAGE", "/r", "stop"},
      {"PUBLIC MESSAGES IN AREA 4", "/r", "pub 1"},  // span 8 does not stop
      {"PUBLIC NOTE IN AREA 4", "/r", "pub 1"},
      {"PUBLIC MESSAGE IN AREA 4", "/pr", "-"},
      {"PUBLIC MESSAGE IN AREA 4", "/p", "pub 1"},
      {"PUBLIC MESSAGE IN AREA 7", "/e", "-"},
      {"PUBLIC MESSAGE IN AREA", "", "-"},
      {"PUBLIC", "", "-"},
      {"PUBLIC4", "", "-"},  // the character after the keyword is not the area
      {"PUBLIC 4", "", "pub 1"},
      // Count lines.
      {"12 MESSAGES READ", "", "pub 12"},
      {"12 MESSAGE", "", "pub 12"},
      {"12 MESSAGES READ", "/pr", "-"},
      {"12 MESSAGES READ", "/m /pr", "prv 12"},
      {"12 MESSAGES READ", "/m", "-"},
      {"12 MESSAGES READ", "/r", "-"},
      {"12 MESSAGES READ", "/l", "-"},
      {"12 MESSAGES READ", "/e", "pub 12"},  // no area test
      {"7X MESSAGE", "", "pub 7"},
      {"X7 MESSAGE", "", "-"},
      {"12 MESSAGESS", "", "-"},
      {"12  MESSAGES", "", "-"},
      {"12", "", "-"},
      {"99999999999 MESSAGES", "", "pub 2147483647"},
      // Other lines.
      {"", "", "-"},
      {"CALLER #12", "", "-"},
      {"UPLOADED FILE.ZIP 3", "", "-"},
      {"   JOHN SMITH called at 10:15\r\n", "", "-"},  // the name line as read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(c.line, c.options), c.expected) << '"' << c.line << "\" with \"" << c.options << '"';
  }
}

TEST(ClassifyLine, LongLinePiecesAreClassifiedOnTheirOwn) {
  // A 100-character public line arrives as 81 + 21 characters; the first
  // piece loses its last two characters and so its area digits.
  std::string line = "PUBLIC MESSAGE" + std::string(83, '.') + "123\r\n";
  std::string first = normalised(line.substr(0, 81));
  std::string second = normalised(line.substr(81));
  EXPECT_EQ(verdict(first.c_str(), ""), "-");
  EXPECT_EQ(second, std::string(16, '.') + "123");
  EXPECT_EQ(verdict(second.c_str(), ""), "-");
}

}  // namespace
