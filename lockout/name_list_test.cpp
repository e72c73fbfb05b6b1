// Names as the database keeps them, and the import list's lines.
#include "name_list.h"

#include <gtest/gtest.h>

namespace lockout {
namespace {

// Piped, list gives back what import takes; on a terminal no byte of a
// name may act as a control sequence.
TEST(Names, ListedOnATerminalWithoutControlBytes) {
  const struct {
    std::string name;
    const char* on_terminal;
  } cases[] = {
      {"JOHN SMITH", "JOHN SMITH"},
      {"\x1b[2JEVIL", "\"\\x1B[2JEVIL\""},
      {"BELL\a", "\"BELL\\x07\""},
      {"CSI\x9b", "\"CSI\\x9B\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listed_name(c.name, true), c.on_terminal);
    EXPECT_EQ(listed_name(c.name, false), c.name);
  }
}

TEST(Names, RefusesWhatNoCallerNameCouldEqual) {
  const struct {
    std::string name;
    const char* fault;  // "" when the name is kept
  } cases[] = {
      {"JOHN SMITH", ""},
      {"john smith", ""},
      {" JOHN", ""},  // a log's name line with four blanks gives this name
      {std::string(31, 'X'), ""},
      {std::string(32, 'X'), "name is 32 bytes long; at most 31 fit"},
      {"", "an empty name cannot be listed"},
      {std::string("JOHN\0SMITH", 10), "a name cannot hold a zero byte"},
      {"JOHN\nSMITH", "a name cannot hold a line feed"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_fault(c.name), c.fault) << c.name;
}

TEST(Names, KeyIsTheNameThenZeroBytesAndBack) {
  const NameKey key = name_key("Ab\xE9");
  EXPECT_EQ(key[0], 'A');
  EXPECT_EQ(key[2], 0xE9);
  EXPECT_EQ(key[3], 0);
  EXPECT_EQ(key[30], 0);
  EXPECT_EQ(key_name(key.data()), "Ab\xE9");
  EXPECT_EQ(quoted_name("Ab\xE9\"\n"), "\"Ab\\xE9\\x22\\x0A\"");
}

// The names of a whole list given in one piece, up to its first bad line.
std::vector<std::string> parsed(std::string_view text, std::string& fault, bool keep_blanks = true) {
  NameListParser parser("list.txt", ListRules{keep_blanks});
  fault = parser.feed(text);
  if (fault.empty()) fault = parser.finish();
  std::vector<std::string> names;
  for (const NameKey& key : parser.keys()) names.push_back(key_name(key.data()));
  return names;
}

TEST(NameList, LinesEndInLfOrCrLfAndEmptyLinesAreSkipped) {
  std::string fault;
  EXPECT_EQ(parsed("ONE\r\nTwo\n\n\r\n  three \nLAST", fault),
            (std::vector<std::string>{"ONE", "Two", "  three ", "LAST"}));
  EXPECT_EQ(fault, "");
  EXPECT_EQ(parsed("", fault), std::vector<std::string>{});
  // Only the CR right before the line feed belongs to the line end.
  EXPECT_EQ(parsed("A\rB\r\r\n", fault), std::vector<std::string>{"A\rB\r"});
}

TEST(NameList, FirstBadLineRefusesTheListWithItsNumber) {
  std::string fault;
  parsed("GOOD\n\n" + std::string(32, 'L') + "\n" + std::string("Z\0", 2) + "\n", fault);
  EXPECT_EQ(fault, "list.txt:3: name is 32 bytes long; at most 31 fit");
  parsed(std::string("GOOD\r\nZ\0Z\r\n", 11), fault);
  EXPECT_EQ(fault, "list.txt:2: a name cannot hold a zero byte");
}

// Without --keep-blanks a name that a blank, a tab or a control byte would
// keep from ever matching refuses the list; a byte-order mark is dropped.
TEST(NameList, DoubtfulNamesRefuseTheListUnlessBlanksAreKept) {
  const struct {
    std::string text;
    std::vector<std::string> names;
    const char* fault;
  } cases[] = {
      {"\xEF\xBB\xBFJOHN SMITH\r\nANN\n", {"JOHN SMITH", "ANN"}, ""},
      {"ANN\nJOHN \n", {}, "list.txt:2: \"JOHN \" ends with a blank or tab"},
      {"\tJOHN\n", {}, "list.txt:1: \"\\x09JOHN\" begins with a blank or tab"},
      {"JO\x1BHN\n", {}, "list.txt:1: \"JO\\x1BHN\" holds a control byte"},
      {"A\rB\n", {}, "list.txt:1: \"A\\x0DB\" holds a control byte"},
      {"\xC9LAN van der Berg\n", {"\xC9LAN van der Berg"}, ""},
  };
  for (const auto& c : cases) {
    std::string fault;
    const std::vector<std::string> names = parsed(c.text, fault, false);
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    if (fault.empty()) {
      EXPECT_EQ(names, c.names);
    } else {
      EXPECT_NE(fault.find("--keep-blanks"), std::string::npos) << fault;
    }
  }
  std::string fault;
  EXPECT_EQ(parsed("JOHN \n\tANN\n", fault, true), (std::vector<std::string>{"JOHN ", "\tANN"}));
}

// Lines are bounded, so a list without line ends is refused after at most
// one line's bytes, however the bytes arrive.
TEST(NameList, ALineLongerThanTheLimitEndsTheList) {
  NameListParser parser("list.txt", ListRules{});
  EXPECT_EQ(parser.feed("ANN\n" + std::string(kLongestLine - 1, 'x')), "");
  EXPECT_EQ(parser.feed("x"), "");
  EXPECT_EQ(parser.feed("y"), "list.txt:2: line is longer than 4096 bytes; is this a list of names?");
  NameListParser whole("list.txt", ListRules{});
  EXPECT_EQ(whole.feed(std::string(kLongestLine, 'x') + "\nBOB\n").rfind("list.txt:1: name is 4096 bytes long", 0), 0u);
}

}  // namespace
}  // namespace lockout
