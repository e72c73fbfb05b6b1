/*
 * Drives the console's public calls against the in-memory screen and compares three results: the
 * cells of the 80 x 25 model, the plain text that would have been printed, and the list of kept
 * messages. The console is state shared by the whole process, so each test first calls
 * use_memory_console, through the fixture or directly, to get a blank screen and its own key
 * script. Output tests print and then read back rows, attributes and the cursor; the key and
 * line-input tests at the end feed scripted bytes to getch and cgets. Screen positions count from
 * 1, while substr offsets on a row count from 0.
 */
#include "console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "in_process_test.h"

namespace {

using vpltest::screen_row;

class ConsoleTest : public ::testing::Test {
 protected:
  // Colours, window and cursor outlive a test, so without this reset a window set by one test
  // would clip the next. The empty script makes any key wait return Enter.
  void SetUp() override { con::use_memory_console(""); }
};

// Errors and warnings are told by their first word or by report; a
// failure's last line that no message said becomes one.
TEST_F(ConsoleTest, MessagesAreToldApartFromTheOtherText) {
  con::cputs("Reading Something...");
  // The message word is looked for after the leading line end, and the kept text starts there too.
  // The escape byte comes from an argument and stays in the message unchanged.
  con::cprintf("\r\nError: %s: In Opening %s!", "No such file or directory", "A\x1b[2J");
  con::cputs("\r\nWarning: no record lock");
  // Begins with neither message word, so only report makes it a message. The line end inside it
  // becomes one blank, which keeps the call a single entry.
  con::report("\r\nUnable To Read %s\r\nsecond line", "X");
  con::cputs("\r\nError Unknown error closing X");
  const std::vector<std::string> expected = {"Error: No such file or directory: In Opening A\x1b[2J!",
                                             "Warning: no record lock", "Unable To Read X second line",
                                             "Error Unknown error closing X"};
  EXPECT_EQ(con::messages(), expected);
  con::report_unmarked_last_line();  // already said
  EXPECT_EQ(con::messages(), expected);

  // An ordinary text by its first word: it enters the list only through the call that follows.
  con::cputs("\r\nCHECK.DAT is damaged: run check");
  con::report_unmarked_last_line();
  ASSERT_EQ(con::messages().size(), expected.size() + 1);
  EXPECT_EQ(con::messages().back(), "CHECK.DAT is damaged: run check");
  con::cputs("\r\n");
  con::report_unmarked_last_line();  // the line above an empty one, said already
  EXPECT_EQ(con::messages().size(), expected.size() + 1);
}

TEST_F(ConsoleTest, CarriageReturnLineFeedAndWrapAtTheRightEdge) {
  con::cputs("first\r\nsecond");
  con::cputs("\rSE");
  // After "SE" the cursor is in column 3, so the x lands in column 3 of the next row, behind two
  // blanks.
  con::cputs("\nx");  // a line feed alone keeps the column
  EXPECT_EQ(screen_row(1), "first");
  EXPECT_EQ(screen_row(2), "SE");
  EXPECT_EQ(screen_row(3), "  x");

  con::gotoxy(79, 4);
  // Columns 79 and 80 take "ab"; the c wraps to column 1 of row 5 and leaves the cursor in column
  // 2.
  con::cputs("abc");
  EXPECT_EQ(con::row_text(4).substr(78), "ab");
  EXPECT_EQ(screen_row(5), "c");
  EXPECT_EQ(con::wherex(), 2);
  EXPECT_EQ(con::wherey(), 5);
}

// Text after a "\r" rewrites the line: nothing of a longer old text stays
// after it, on the screen or in the plain view; "\r\n" and a cursor move
// rewrite nothing.
TEST_F(ConsoleTest, RewrittenLineLeavesNoRemnant) {
  struct Case {
    const char* name;
    std::string printed;
    std::string row;     // row 1 as it stands, trailing blanks dropped
    std::string logged;  // the plain view
  };
  // The rewrite starts with the first character printed after the "\r", not with the "\r" itself.
  // A bell in between leaves it pending, while a backspace cancels it, so "xy" then replaces only
  // "ab" and "cdef" stays.
  const Case cases[] = {
      {"a shorter rewrite", "Reading Callers Log...Line # 00012... Done!\rReading File Info...Done!",
       "Reading File Info...Done!", "Reading File Info...Done!"},
      {"progress rewritten in pieces", "Line # 00100...\rLine # 00099\r\n", "Line # 00099", "Line # 00099\r\n"},
      {"a bell in between", "abcdef\r\axy", "xy", "xy"},
      {"a longer rewrite", "ab\rabcdef", "abcdef", "abcdef"},
      {"a lone CR at the end", "abcdef\r", "abcdef", "abcdef"},
      {"backspace is no rewrite", "abcdef\r\bxy", "xycdef", "xycdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con::use_memory_console("");
    con::cputs(c.printed.c_str());
    EXPECT_EQ(screen_row(1), c.row);
    EXPECT_EQ(con::memory_output(), c.logged);
  }
}

TEST_F(ConsoleTest, RewriteClearsOnlyToTheWindowEdgeInTheCurrentColours) {
  con::cputs("outside the window, long enough");
  con::window(1, 1, 10, 25);
  con::textbackground(1);
  // The rewrite blanks columns 3 to 10 and stops at the window's edge, so the old text survives
  // from column 11. The blanks take the current colours: background 1 and text 7 give 0x17.
  con::cputs("\rab");
  EXPECT_EQ(screen_row(1), "ab        e window, long enough");
  EXPECT_EQ(con::cell(10, 1).attr, 0x17);
  EXPECT_EQ(con::cell(11, 1).attr, 0x07);

  // A cursor move after the "\r" places text; it rewrites nothing.
  con::use_memory_console("");
  con::cputs("abcdef\r");
  con::gotoxy(3, 1);
  con::cputs("X");
  EXPECT_EQ(screen_row(1), "abXdef");
  EXPECT_EQ(con::memory_output(), "abXdef");
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrollsTheWindow) {
  for (int i = 1; i <= 25; ++i) con::cprintf("\r\nline %d", i);
  EXPECT_EQ(screen_row(1), "line 1");
  EXPECT_EQ(screen_row(24), "line 24");
  EXPECT_EQ(screen_row(25), "line 25");
  EXPECT_EQ(con::wherey(), 25);

  // Writing the last cell of the screen wraps, and so scrolls.
  con::gotoxy(80, 25);
  con::putch('#');
  EXPECT_EQ(screen_row(23), "line 24");
  EXPECT_EQ(con::row_text(24).substr(0, 7), "line 25");
  EXPECT_EQ(con::row_text(24).back(), '#');
  EXPECT_EQ(screen_row(25), "");
}

TEST_F(ConsoleTest, SmallWindowScrollsOnlyItsOwnCells) {
  con::cputs("outside row 1");
  con::gotoxy(1, 12);
  con::cputs("left of the window and beyond it");
  con::window(10, 10, 20, 12);
  con::clrscr();
  // Four lines in a window of three rows scroll "aaa" out. On screen row 12 the window covers
  // columns 10 to 20, so the older text must remain in columns 1 to 9 and from 21 on.
  con::cputs("aaa\r\nbbb\r\nccc\r\nddd");
  EXPECT_EQ(screen_row(1), "outside row 1");
  EXPECT_EQ(con::row_text(10).substr(9, 11), "bbb        ");
  EXPECT_EQ(con::row_text(11).substr(9, 11), "ccc        ");
  EXPECT_EQ(con::row_text(12).substr(0, 24), "left of tddd        nd b");
  EXPECT_EQ(con::wherex(), 4);
  EXPECT_EQ(con::wherey(), 3);
}

TEST_F(ConsoleTest, ClearingFillsOnlyTheWindowInTheCurrentBackground) {
  con::cputs("keep");
  con::window(5, 3, 10, 4);
  con::textbackground(1);
  con::textcolor(14);
  con::clrscr();
  // Background 1 in the high four bits and text colour 14 in the low four make 0x1E.
  EXPECT_EQ(con::cell(5, 3).attr, 0x1E);
  EXPECT_EQ(con::cell(10, 4).attr, 0x1E);
  EXPECT_EQ(con::cell(11, 4).attr, 0x07);
  EXPECT_EQ(con::cell(5, 5).attr, 0x07);
  EXPECT_EQ(screen_row(1), "keep");
  EXPECT_EQ(con::wherex(), 1);
  EXPECT_EQ(con::wherey(), 1);
}

TEST_F(ConsoleTest, ColoursApplyToEachCellAsWritten) {
  con::textcolor(15);
  con::textbackground(4);
  con::cputs("A");
  con::textcolor(0);
  con::cputs("B");
  EXPECT_EQ(con::cell(1, 1).ch, 'A');
  EXPECT_EQ(con::cell(1, 1).attr, 0x4F);
  EXPECT_EQ(con::cell(2, 1).attr, 0x40);
  EXPECT_EQ(con::cell(3, 1).attr, 0x07);
}

TEST_F(ConsoleTest, CursorMovesOutsideTheWindowAndBadWindowsAreIgnored) {
  con::window(15, 10, 80, 23);
  con::gotoxy(20, 8);
  EXPECT_EQ(con::wherex(), 20);
  EXPECT_EQ(con::wherey(), 8);
  // The window is 66 columns by 14 rows, so each pair lies just one step beyond one of its four
  // edges.
  for (const auto& [column, row] : {std::pair{0, 1}, {67, 1}, {1, 15}, {1, 0}}) {
    con::gotoxy(column, row);
    EXPECT_EQ(con::wherex(), 20);
    EXPECT_EQ(con::wherey(), 8);
  }
  // Refused in turn for a left edge of 0, a right edge before the left one, and a right edge past
  // column 80.
  con::window(0, 1, 80, 25);
  con::window(10, 5, 9, 6);
  con::window(1, 1, 81, 25);
  con::gotoxy(66, 14);
  EXPECT_EQ(con::wherex(), 66);  // still the window 15-80 x 10-23
  con::putch('z');  // the last cell of the window: wraps and scrolls it
  // The z was written on screen row 23 and the scroll lifted it to 22. This also proves the window
  // unchanged, since column 66 would exist in a full-screen window too.
  EXPECT_EQ(con::cell(80, 22).ch, 'z');
  EXPECT_EQ(con::wherex(), 1);
  EXPECT_EQ(con::wherey(), 14);
}

TEST_F(ConsoleTest, BackspaceStopsAtTheWindowEdgeAndBellLeavesNoCell) {
  // The third backspace meets column 1 and stays there. Backspace moves without erasing, so X
  // replaces the a and the b remains.
  con::cputs("ab\b\b\bX\a");
  EXPECT_EQ(screen_row(1), "Xb");
  EXPECT_EQ(con::wherex(), 2);
}

TEST_F(ConsoleTest, MemoryOutputIsThePlainText) {
  con::cputs("Vorplund 1.1\r\nReading Callers Log...Line # 00000");
  for (int i = 1; i <= 3; ++i) con::cprintf("\rReading Callers Log...Line # %05d", i);
  con::cputs("... Done!");
  EXPECT_EQ(con::memory_output(), "Vorplund 1.1\r\nReading Callers Log...Line # 00003... Done!");
  EXPECT_TRUE(con::progress_due());
}

TEST_F(ConsoleTest, LongFormattedTextIsWrittenWhole) {
  const std::string text(1500, 'x');
  EXPECT_EQ(con::cprintf("%s!", text.c_str()), 1501);
  EXPECT_EQ(con::memory_output(), text + "!");
  // 1500 characters fill 18 rows of 80 and put 60 on row 19, followed by the "!" and an untouched
  // blank.
  EXPECT_EQ(con::row_text(19).substr(0, 62), std::string(60, 'x') + "! ");
}

TEST(ConsoleKeys, ScriptedKeysThenEnterForever) {
  // The length is given because the string holds a zero byte, at which a plain literal would end.
  // The zero and the K (75) are two getch results.
  con::use_memory_console(std::string("a\0K\x1b", 4));
  EXPECT_EQ(con::getch(), 'a');
  EXPECT_EQ(con::getch(), 0);
  EXPECT_EQ(con::getch(), 75);
  EXPECT_EQ(con::getch(), 27);
  EXPECT_EQ(con::getch(), '\r');
  EXPECT_EQ(con::getch(), '\r');
}

// One cgets run: size_byte goes into buffer[0] and is the character limit plus one, so 3 admits
// two characters.
struct LineInputCase {
  const char* name;
  std::string keys;
  int size_byte;
  std::string typed;
  std::string echoed;  // the row as it ends up
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LineInputCase& c, std::ostream* out) { *out << c.name; }

class LineInput : public ::testing::TestWithParam<LineInputCase> {};

TEST_P(LineInput, EditsEchoesAndStopsAtTheLimit) {
  const LineInputCase& c = GetParam();
  con::use_memory_console(c.keys);
  // The filler is nonzero so that a missing count or terminating zero shows up in the checks
  // below.
  char buffer[8] = {static_cast<char>(c.size_byte), 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
  char* text = con::cgets(buffer);
  EXPECT_EQ(text, buffer + 2);
  EXPECT_EQ(std::string(text), c.typed);
  EXPECT_EQ(buffer[1], static_cast<char>(c.typed.size()));
  EXPECT_EQ(screen_row(1), c.echoed);
}

// Characters past the limit are neither stored nor echoed, yet Enter still ends the line. The
// third Left arrow in its case finds an empty line and erases nothing. A size byte of 1 leaves
// room for the terminator alone. Case names become part of the test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineInput,
    ::testing::Values(LineInputCase{"enter_alone", "\r", 3, "", ""},
                      LineInputCase{"limit_of_two", "1567\r", 3, "15", "15"},
                      LineInputCase{"limit_of_one", "89\r", 2, "8", "8"},
                      LineInputCase{"backspace_then_type", "15\b6\r", 3, "16", "16"},
                      LineInputCase{"left_arrow_erases", std::string("12\0K\0K\0K3\r", 10), 3, "3", "3"},
                      LineInputCase{"other_extended_ignored", std::string("1\0H\0M2\r", 7), 3, "12", "12"},
                      LineInputCase{"question_mark", "?\r", 2, "?", "?"},
                      LineInputCase{"end_of_keys_is_enter", "7", 3, "7", "7"},
                      LineInputCase{"no_room", "12\r", 1, "", ""}),
    [](const ::testing::TestParamInfo<LineInputCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
