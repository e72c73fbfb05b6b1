// What a sysop sees of a run: the plain view of piped output (LF line ends,
// a final line end, a caller's control bytes as glyphs) and the terminal
// view in a real terminal (tmux), with and without colour.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "bbs_dir.h"
#include "exit_codes.h"

namespace vpltest {
namespace {

TEST(OutputView, PipedOutputHasLfLineEndsAFinalLineEndAndNoRawControlBytes) {
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  // A caller who typed an escape sequence, a bell, a backspace and a
  // carriage return into the name: the run reports the name (not in the
  // user file), every byte of it shown, and none of them reaches the
  // sysop's terminal raw or rewrites the line when the batch log is shown.
  bbs.write("callers.log",
            "CALLER #12\r\n   J\x1b[2J\x1b]0;X\a\b\rOE called at 10:15\r\nPUBLIC MESSAGE IN AREA 4\r\n");
  const RunResult r = bbs.run({"/rpub1", "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kCallerNotFound);
  EXPECT_TRUE(has(r.out, "\nEnd Of File User J←[2J←]0;X•◘♪OE Not Found!!\n")) << r.out;
  for (const char control : {'\r', '\x1b', '\a', '\b'})
    EXPECT_EQ(r.out.find(control), std::string::npos) << static_cast<int>(control) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n")) << r.out;

  BbsDir done;
  done.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  const RunResult completed = done.run({"/rpub1"});
  EXPECT_EQ(completed.exit_code, exit_code::kDone);
  EXPECT_EQ(completed.out.find('\r'), std::string::npos) << completed.out;
  EXPECT_TRUE(completed.out.ends_with("Thank you for using this program.\n")) << completed.out;
}

// A tmux server of its own, on a socket in a scratch directory.
class Tmux {
 public:
  ~Tmux() { tmux("kill-server"); }

  RunResult tmux(const std::string& command) const {
    return run("/bin/sh", {"-c", "tmux -S " + socket_.file("s") + " " + command + " 2>/dev/null"}, socket_.path());
  }

  // The pane once it shows `text`, with its colours as escape sequences;
  // empty when it never does within ten seconds.
  std::string pane_showing(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      const RunResult shown = tmux("capture-pane -p -e");
      if (has(shown.out, text)) return shown.out;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

 private:
  TempDir socket_;
};

// True when an SGR sequence of the text selects a colour (30-49, 90-107).
bool selects_colour(const std::string& text) {
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (std::sregex_iterator it(text.begin(), text.end(), sgr), end; it != end; ++it) {
    const std::string params = (*it)[1];
    std::size_t start = 0;
    while (start <= params.size()) {
      const std::size_t stop = std::min(params.find(';', start), params.size());
      const int value = stop > start ? std::stoi(params.substr(start, stop - start)) : 0;
      if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107)) return true;
      start = stop + 1;
    }
  }
  return false;
}

// The environment a program runs with in the terminal, and whether it may
// show colours there.
struct TerminalCase {
  std::string environment;
  bool coloured;
};

TEST(OutputView, NoColourInARealTerminalWithNoColorOrTermDumb) {
  const TerminalCase cases[] = {
      {"-u NO_COLOR TERM=xterm-256color", true},
      {"NO_COLOR=1 TERM=xterm-256color", false},
      {"NO_COLOR= TERM=xterm-256color", false},
      {"-u NO_COLOR TERM=dumb", false},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.environment);
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    Tmux terminal;
    const std::string command = "cd '" + bbs.root() + "' && env " + c.environment + " '" +
                                program_path("vorplund") + "' /rpub1; sleep 30";
    ASSERT_EQ(terminal.tmux("new-session -d -x 80 -y 25 \"" + command + "\"").exit_code, exit_code::kDone);
    const std::string pane = terminal.pane_showing("Press a key to continue");
    ASSERT_FALSE(pane.empty());
    EXPECT_EQ(selects_colour(pane), c.coloured) << pane;
    terminal.tmux("send-keys x");
  }
}

// The screen on a terminal: its errors also go to standard error when that
// is another file, and only there; standard error on the same terminal
// gets no second copy.
TEST(OutputView, ErrorsReachStandardErrorThatIsNotTheScreensTerminal) {
  for (const bool to_file : {true, false}) {
    SCOPED_TRACE(to_file ? "standard error to a file" : "standard error on the terminal");
    BbsDir bbs;
    bbs.caller_12("");
    std::filesystem::remove(bbs.path("vorplund.tmp"));
    Tmux terminal;
    const std::string command = "cd '" + bbs.root() + "' && '" + program_path("vorplund") + "' /rpub1 /q" +
                                (to_file ? " 2>err.txt" : "") + "; echo ENDED; sleep 30";
    ASSERT_EQ(terminal.tmux("new-session -d -x 80 -y 25 \"" + command + "\"").exit_code, exit_code::kDone);
    const std::string pane = terminal.pane_showing("ENDED");
    ASSERT_FALSE(pane.empty());
    EXPECT_TRUE(has(pane, "Error: No such file or directory: Finding Temporary Work File")) << pane;
    EXPECT_EQ(has(pane, "vorplund: Error"), false) << pane;
    if (to_file) {
      EXPECT_EQ(bbs.read("err.txt"), "vorplund: Error: No such file or directory: Finding Temporary Work File\n");
    }
  }
}

// ANSI art in a display file: on a terminal its colours and cursor moves
// show as the caller sees them, any other sequence as glyphs (a title
// sequence never reaches the terminal); NO_COLOR and TERM=dumb drop the
// colours and keep the text.
TEST(OutputView, ShowDrawsAnsiArtInARealTerminal) {
  const TerminalCase cases[] = {
      {"-u NO_COLOR TERM=xterm-256color", true},
      {"NO_COLOR=1 TERM=xterm-256color", false},
      {"-u NO_COLOR TERM=dumb", false},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.environment);
    TempDir dir;
    write_file(dir.file("ART.BBS"),
               "\x1b[2J\x1b[1;33;44mGOLD\x1b[0m\x1b[3;10HMOVED\r\n\x1b]2;PWNED\aEND\x1b[?1049h\r\n");
    Tmux terminal;
    const std::string command =
        "env " + c.environment + " '" + program_path("vorplund") + "' --show '" + dir.file("ART.BBS") + "'; sleep 30";
    ASSERT_EQ(terminal.tmux("new-session -d -x 80 -y 25 \"" + command + "\"").exit_code, exit_code::kDone);
    const std::string pane = terminal.pane_showing("END");
    ASSERT_FALSE(pane.empty());
    EXPECT_EQ(selects_colour(pane), c.coloured) << pane;
    EXPECT_TRUE(has(pane, "GOLD")) << pane;
    EXPECT_TRUE(has(terminal.tmux("capture-pane -p").out, "\n         MOVED\n←]2;PWNEDEND←[?1049h\n")) << pane;
    EXPECT_FALSE(has(terminal.tmux("display-message -p '#{pane_title}'").out, "PWNED"));
    if (c.coloured) {
      EXPECT_TRUE(has(pane, "\x1b[1;33;44mGOLD") || has(pane, "\x1b[1m\x1b[33m\x1b[44mGOLD")) << pane;
    }
  }
}

}  // namespace
}  // namespace vpltest
