// Names as the database keeps them, and the import list's lines.
#include "name_list.h"

#include <gtest/gtest.h>

namespace lockout {
namespace {

TEST(Names, RefusesWhatNoCallerNameCouldEqual) {
  const struct {
    std::string name;
    const char* fault;  // "" when the name is kept
  } cases[] = {
      {"JOHN SMITH", ""},
      {"john smith", ""},
      {" JOHN", ""},  // a log's name line with four blanks gives this name
      {std::string(31, 'X'), ""},
      {std::string(32, 'X'), "name is 32 bytes long; at most 31 are kept"},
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

std::vector<std::string> parsed(std::string_view text, std::string& fault) {
  std::vector<NameKey> keys;
  fault = parse_name_lines(text, "list.txt", keys);
  std::vector<std::string> names;
  for (const NameKey& key : keys) names.push_back(key_name(key.data()));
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
  EXPECT_EQ(fault, "list.txt:3: name is 32 bytes long; at most 31 are kept");
  parsed(std::string("GOOD\r\nZ\0Z\r\n", 11), fault);
  EXPECT_EQ(fault, "list.txt:2: a name cannot hold a zero byte");
}

}  // namespace
}  // namespace lockout
