// The console's views of the screen model: the plain-text line model, the
// terminal renderer and the key decoder.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <unistd.h>

#include "cp437.h"
#include "keys.h"
#include "plain_text.h"
#include "renderer.h"
#include "screen.h"

namespace {

using con_detail::PlainText;

// Everything the view sends: its output so far and the line it holds back.
std::string all_sent(PlainText& view) {
  std::string out = view.output();
  view.append_pending(out);
  return out;
}

std::string plain(const std::string& text) {
  PlainText view;
  view.put_text(text.data(), text.size());
  return all_sent(view);
}

TEST(PlainText, LinesRewrittenInPlaceKeepTheirFinalContent) {
  struct Case {
    std::string printed;
    std::string logged;
  } cases[] = {
      {"\r\nReading...", "\r\nReading..."},
      {"\rLine # 00001\rLine # 00002\r\nnext\r\n", "Line # 00002\r\nnext\r\n"},
      {"Checking Lock Out File...\rLine # 3", "Line # 3"},  // no remnant of the longer text
      {"Checking\r\aLine\r\nnext", "Line\r\nnext"},
      {"unix\nstyle", "unix\n    style"},
      {"ab\b\bX\a", "Xb"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain(c.printed), c.logged) << c.printed;
}

TEST(PlainText, CursorMovesAndClearsEndLines) {
  PlainText view;
  view.put_text("Is NOT Locked Out", 17);
  view.move_to(0, true);  // up to the progress row
  view.put_text("\rLine # 9... Done!", 18);
  view.move_to(0, true);
  view.move_to(0, true);  // an empty line is not ended twice
  view.put_text("BLACK", 5);
  view.move_to(10, false);  // same row: the column moves
  view.put_text("BLUE", 4);
  view.clear();
  view.put_text("Thank you", 9);
  EXPECT_EQ(all_sent(view), "Is NOT Locked Out\r\nLine # 9... Done!\r\nBLACK     BLUE\r\nThank you");
}

TEST(PlainText, CommittedTextIsNotSentTwice) {
  PlainText view;
  view.put_text("Enter screen color number (0-7,?): ", 35);
  view.commit();
  view.put_text("5", 1);
  view.commit();
  view.put_text("\r\nnext", 6);
  EXPECT_EQ(view.output(), "Enter screen color number (0-7,?): 5\r\n");

  // A rewrite of what was already sent goes out as the whole line again.
  view.commit();
  view.put_text("\rNEXT", 5);
  EXPECT_EQ(all_sent(view), "Enter screen color number (0-7,?): 5\r\nnext\rNEXT");
}

// Standard output's form: LF line ends whatever was printed, a final line
// end, and no byte outside printable ASCII sent raw.
TEST(PlainText, LinuxFormEndsLinesWithLfAndShowsForeignBytesAsGlyphs) {
  struct Case {
    std::string printed;
    std::string logged;
  } cases[] = {
      {"\r\nReading...Done!\r\nnext", "\nReading...Done!\nnext\n"},
      {"unix\nstyle\r\n", "unix\n    style\n"},
      {"\r\nJOHN \x1b[2J\x1b]0;owned\x07X Is NOT Locked Out", "\nJOHN ←[2J←]0;ownedX Is NOT Locked Out\n"},
      {"tab\there \x7f \xC4\xB3 \x8E", "tab○here ⌂ ─│ Ä\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    PlainText view(PlainText::Form::kLinux);
    view.put_text(c.printed.data(), c.printed.size());
    view.finish();
    EXPECT_EQ(view.output(), c.logged) << c.printed;
  }
}

TEST(Renderer, PcColoursMapToAnsi) {
  EXPECT_EQ(con_detail::sgr(0x1E), "\x1b[93;44m");  // yellow on blue
  EXPECT_EQ(con_detail::sgr(0x07), "\x1b[37;40m");
  EXPECT_EQ(con_detail::sgr(0x40), "\x1b[30;41m");
  EXPECT_EQ(con_detail::sgr(0xF8), "\x1b[90;107m");
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(con_detail::ansi_colour(pc), expected[pc % 8]) << pc;
}

TEST(Renderer, Cp437ShowsAsUnicode) {
  EXPECT_STREQ(con_detail::cp437_utf8('A'), "A");
  EXPECT_STREQ(con_detail::cp437_utf8(0xB3), "│");
  EXPECT_STREQ(con_detail::cp437_utf8(0xC3), "├");
  EXPECT_STREQ(con_detail::cp437_utf8(0xC4), "─");
  EXPECT_STREQ(con_detail::cp437_utf8(0xDA), "┌");
  EXPECT_STREQ(con_detail::cp437_utf8(0x03), "♥");
  EXPECT_STREQ(con_detail::cp437_utf8(0xE1), "ß");
}

TEST(Renderer, DrawsEverythingOnceThenOnlyChanges) {
  con_detail::Screen screen;
  con_detail::Renderer renderer;
  std::string out;
  renderer.render(screen, out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[37;40m  ", 0), 0u);
  EXPECT_GT(out.size(), 2000u);

  out.clear();
  renderer.render(screen, out);
  EXPECT_EQ(out, "");  // nothing changed, cursor already in place

  screen.move_to(10, 5);
  screen.set_text_colour(14);
  screen.set_background(1);
  const char text[] = "\xC4\xC4\a";
  screen.put_text(text, 3);
  renderer.render(screen, out);
  EXPECT_EQ(out, "\x1b[5;10H\x1b[93;44m──\a");

  // Rewriting cells with what they already show sends nothing; the cursor
  // ends where it stood.
  out.clear();
  screen.move_to(10, 5);
  screen.put_text(text, 2);
  renderer.render(screen, out);
  EXPECT_EQ(out, "");
}

TEST(Renderer, WithoutColourSelectsNoColour) {
  con_detail::Screen screen;
  screen.set_text_colour(14);
  screen.set_background(1);
  screen.put_text("Vorplund", 8);
  con_detail::Renderer renderer;
  renderer.set_colour(false);
  std::string out;
  renderer.render(screen, out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2JVorplund  ", 0), 0u);
  EXPECT_EQ(out.find("m", 4), std::string::npos);  // no SGR after the reset
}

TEST(Renderer, CellAfterTheLastColumnIsPlacedAnew) {
  con_detail::Screen screen;
  con_detail::Renderer renderer;
  std::string out;
  renderer.render(screen, out);
  out.clear();
  screen.move_to(80, 1);
  screen.put_text("ab", 2);
  renderer.render(screen, out);
  EXPECT_EQ(out, "\x1b[1;80Ha\x1b[2;1Hb");
}

// Keys fed through a pipe, as a terminal or a script would send them.
class KeyDecoding : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void send_and_close(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(KeyDecoding, SequencesBecomeScanCodes) {
  send_and_close("\x1b[D\x1b[C\x1b[A\x1b[B\x1b[H\x1b[F\x1b[3~\x1bOH\x1b[1;5D\x1b[99~z");
  con_detail::KeyReader keys(fds_[0]);
  for (int expected : {75, 77, 72, 80, 71, 79, 83, 71, 75}) {
    EXPECT_EQ(keys.next(), 0);
    EXPECT_EQ(keys.next(), expected);
  }
  EXPECT_EQ(keys.next(), 'z');  // the unknown sequence was dropped
}

TEST_F(KeyDecoding, EnterBackspaceEscapeAndEndOfInput) {
  send_and_close("a\r\nb\nc\r\x7f\x08\x1bq");
  con_detail::KeyReader keys(fds_[0]);
  for (int expected : std::initializer_list<int>{'a', '\r', 'b', '\r', 'c', '\r', 8, 8, 27, 'q', '\r', '\r'}) EXPECT_EQ(keys.next(), expected);
  EXPECT_FALSE(keys.would_block());
}

TEST_F(KeyDecoding, WouldBlockOnlyWithoutInput) {
  con_detail::KeyReader keys(fds_[0]);
  EXPECT_TRUE(keys.would_block());
  send_and_close("x");
  EXPECT_FALSE(keys.would_block());
}

}  // namespace
