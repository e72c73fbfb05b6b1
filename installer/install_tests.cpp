// The installer's dialogue, copy and failures, driven over the memory
// console with scripted keys in a scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "argv.h"
#include "colour_block.h"
#include "console.h"
#include "dosfile.h"
#include "install_app.h"
#include "install_fixture.h"
#include "scratch_test.h"
#include "services.h"

namespace fs = std::filesystem;
using vpltest::program_image;

namespace {

// Keys that accept the given colours and decline the manual.
std::string colour_keys(const std::string& screen, const std::string& text) {
  // For "1" and "14" the script is 1, Enter, 1, 4, Enter, n. Callers add one more key for the
  // prompt of the closing screen, which follows the manual question.
  return screen + "\r" + text + "\r" + "n";
}

// Runs each test in the scratch directory with an empty `bbs` as the place to install to. PATH and
// injected faults belong to the process and would outlast a test, so TearDown puts both back.
class InstallTest : public vpltest::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fs::create_directory("bbs");
    const char* path = std::getenv("PATH");
    // Copied, because a later setenv may invalidate the pointer from getenv. An unset PATH is kept
    // as empty text.
    saved_path_ = path != nullptr ? path : "";
  }
  void TearDown() override {
    // TearDown also runs when a failed ASSERT has left the test body early, so an armed fault does
    // not reach the next test.
    dosfile::clear_faults();
    setenv("PATH", saved_path_.c_str(), 1);
    ScratchDirTest::TearDown();
  }

  static void write_file(const std::string& path, const std::string& content, fs::perms perms = fs::perms(0755)) {
    vpltest::write_file(path, content);
    // Set after the write, so the umask has no say in the mode a test asks for.
    fs::permissions(path, perms);
  }
  static std::string read_file(const std::string& path) { return vpltest::read_file(path); }

  // Runs the installer with the arguments after the program name.
  static int run(const std::vector<std::string>& args, const std::string& keys) {
    // The tests count prompts per run, which relies on this call starting the console output
    // afresh.
    con::use_memory_console(keys);
    // With the name in front, the program is argv[1] and the target argv[2], where the Install
    // constructor reads it; options are looked for from argv[3] on.
    std::vector<std::string> words = {"install"};
    words.insert(words.end(), args.begin(), args.end());
    vpltest::Argv argv(std::move(words));
    return run_installer(argv.argc(), argv.argv());
  }

  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping occurrences would count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Names in the target directory, to see that no temporary copy is left.
  static std::vector<std::string> bbs_entries() {
    // The path is relative: the current directory must be the scratch directory when this is
    // called. The names are sorted because directory order is unspecified.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("bbs")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The source image with the colour pair as install must record it.
  static std::string patched(std::string image, std::size_t block_at, int screen, int text) {
    // The pair follows the signature directly, screen first, in the order record_colours writes
    // it. The image is taken by value, so the caller's copy still shows the source as it was.
    image[block_at + colour_block::kSignatureSize] = static_cast<char>(screen);
    image[block_at + colour_block::kSignatureSize + 1] = static_cast<char>(text);
    return image;
  }

 private:
  std::string saved_path_;
};

TEST_F(InstallTest, FewerThanTwoArgumentsShowUsage) {
  // No argument at all, then a program without a target. `run` adds the program name, so argc is 1
  // and 2.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"vorplund"}}) {
    EXPECT_EQ(run(args, ""), install_exit::kUsage);
    EXPECT_EQ(con::row_text(1).substr(0, 11), "INSTALL 1.0");
    EXPECT_NE(con::memory_output().find("\r\nUsage: INSTALL prg d:\\path [/Q]"), std::string::npos);
    EXPECT_TRUE(bbs_entries().empty());
  }
}

TEST_F(InstallTest, InstallsCopyWithColoursLengthAndPermissions) {
  // The block lies well inside the first 40960-byte piece. The mode 0750 differs from the old
  // copy's 0644, so the check below can tell which of the two files the permissions came from.
  const std::string image = program_image(5000, 1234);
  write_file("vorplund", image, fs::perms(0750));
  // An older, longer copy is replaced by one exactly as long as the source.
  write_file("bbs/vorplund", std::string(90000, 'x'), fs::perms(0644));

  EXPECT_EQ(run({"vorplund", "bbs"}, colour_keys("1", "14") + "x"), install_exit::kInstalled);

  // Comparing the whole content checks the length as well: a tail of the old 90000 bytes would
  // show here.
  EXPECT_EQ(read_file("bbs/vorplund"), patched(image, 1234, 1, 14));
  EXPECT_EQ(fs::status("bbs/vorplund").permissions(), fs::perms(0750));
  EXPECT_EQ(read_file("vorplund"), image);
  // A staged file left beside the target would be a second entry.
  EXPECT_EQ(bbs_entries(), std::vector<std::string>{"vorplund"});
  const std::string& out = con::memory_output();
  EXPECT_NE(out.find("\r\nInstalling VORPLUND on BBS"), std::string::npos);
  EXPECT_NE(out.find("\r\nWorking. . . Done!"), std::string::npos);
  EXPECT_NE(out.find("\r\nVORPLUND is now ready for use."), std::string::npos);
}

// Piece boundaries: a file of exactly one buffer, and a block that straddles
// the end of the first piece so the search must carry bytes across reads.
TEST_F(InstallTest, CopiesAcrossPieceBoundaries) {
  struct Case {
    std::size_t size;
    std::size_t block_at;
  };
  // A block is 18 bytes, the signature and the pair. In the first case it ends exactly where the
  // buffer ends. In the second it starts at 40952, so 8 bytes lie in the first piece and 10 in the
  // next, and the 81927 bytes are copied as two full pieces and one of 7. The last file is nothing
  // but the block.
  for (const Case c : {Case{40960, 40960 - 18}, Case{2 * 40960 + 7, 40960 - 8}, Case{18, 0}}) {
    SCOPED_TRACE(c.size);
    const std::string image = program_image(c.size, c.block_at);
    write_file("vorplund", image);
    ASSERT_EQ(run({"vorplund", "bbs"}, colour_keys("7", "15") + "x"), install_exit::kInstalled);
    EXPECT_EQ(read_file("bbs/vorplund"), patched(image, c.block_at, 7, 15));
  }
}

// What each key script records: the value refused is asked for again.
TEST_F(InstallTest, ColourPromptsAcceptOnlyValuesInRange) {
  // The prompt counts tell a refused value from an accepted one: a refusal adds one prompt, and a
  // text colour equal to the screen colour also adds one message to `unreadable_pairs`.
  struct Case {
    const char* name;
    std::string keys;
    int screen;
    int text;
    std::size_t screen_prompts;
    std::size_t text_prompts;
    std::size_t unreadable_pairs = 0;
  };
  // Left arrives as an extended key, a zero byte followed by its scan code 75. The length is given
  // because a string made from the literal alone would stop at the zero.
  const std::string left = std::string("\0", 1) + char(75);
  // In the first row 8 is above 7, which makes two screen prompts, and 16 and -1 lie outside 0 to
  // 15, which makes three text prompts. "01" converts to 1 and so still equals screen colour 1. Of
  // "62" and "147" the prompts take one and two characters, leaving 6 and 14.
  const Case cases[] = {
      {"8 refused, 16 and -1 refused, 15 accepted", "8\r3\r16\r-1\r15\r", 3, 15, 2, 3},
      {"Enter alone gives 0", "\r7\r", 0, 7, 1, 1},
      {"a letter gives 0", "5\rq\r", 5, 0, 1, 1},
      // A text colour equal to the screen colour is asked for again.
      {"Enter at both prompts is black on black", "\r\r7\r", 0, 7, 1, 2, 1},
      {"blue on blue, twice", "1\r1\r01\r14\r", 1, 14, 1, 3, 2},
      {"Backspace and Left erase", "9\b5\r14" + left + "2\r", 5, 12, 1, 1},
      {"keys beyond the length are ignored", "62\r147\r", 6, 14, 1, 1},
      {"leading blank skipped", "4\r 9\r", 4, 9, 1, 1},
  };
  const std::string image = program_image(300, 100);
  // Written once for the whole table, since a run leaves its source unchanged; each case replaces
  // the copy installed by the one before.
  write_file("vorplund", image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run({"vorplund", "bbs"}, c.keys + "n" + "x"), install_exit::kInstalled);
    EXPECT_EQ(read_file("bbs/vorplund"), patched(image, 100, c.screen, c.text));
    EXPECT_EQ(count(con::memory_output(), "Enter screen color number (0-7,?): "), c.screen_prompts);
    EXPECT_EQ(count(con::memory_output(), "Enter text color number (0-15,?): "), c.text_prompts);
    EXPECT_EQ(count(con::memory_output(), "cannot be read; choose another."), c.unreadable_pairs);
  }
}

// End of input at a prompt is no answer: the run ends at once, installs
// nothing and never takes it for Enter (black on black).
TEST_F(InstallTest, EndOfInputAtAColourPromptInstallsNothing) {
  struct Case {
    const char* name;
    std::string keys;
    std::size_t text_prompts;
  };
  // The scripts stop right at a prompt, without the keys for the manual and the closing screen.
  // After "2", "2" the pair is refused, and the second text prompt meets the end. In the last case
  // the 1 was typed without Enter; ask_colour checks for the end of input before it looks at the
  // line, so the 1 is not taken.
  const Case cases[] = {
      {"no keys at all", "", 0},
      {"none at the text prompt", "3\r", 1},
      {"a refused pair, then none", "2\r2\r", 2},
      {"the colour table, then none", "?\r", 0},
      {"a colour typed but never entered", "4\r1", 1},
  };
  write_file("vorplund", program_image(300, 100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({"vorplund", "bbs"}, c.keys), install_exit::kNoAnswer);
    const std::string& out = con::memory_output();
    EXPECT_NE(out.find("\r\nError: no color given (end of input); nothing installed"), std::string::npos) << out;
    EXPECT_EQ(count(out, "Enter text color number (0-15,?): "), c.text_prompts);
    // copy_program prints this word once both files are open, so its absence shows that the copy
    // was not begun.
    EXPECT_EQ(out.find("Working"), std::string::npos);
    EXPECT_TRUE(bbs_entries().empty());
  }
}

TEST_F(InstallTest, ColourTableStandsEvenLeftOddRight) {
  // No keys are needed: show_colour_table just draws, and the waiting is done by helpscr.
  con::use_memory_console("");
  show_colour_table();
  // Window columns 1 and 20 are screen columns 15 and 34; rows 1-9 are 10-18.
  for (int entry = 0; entry < 16; ++entry) {
    const int row = 10 + entry / 2;
    // substr counts from 0, so these are one less than the screen columns. Entry 5 is looked for
    // in row 12 from index 33, with its number 16 characters further on.
    const std::size_t column = entry % 2 == 0 ? 14 : 33;
    // Numbers stand right-aligned in two characters, so 5 is expected as " 5".
    const std::string number = (entry < 10 ? " " : "") + std::to_string(entry);
    EXPECT_EQ(con::row_text(row).substr(column + 16, 2), number) << "entry " << entry;
  }
  EXPECT_EQ(con::row_text(10).substr(14, 18), "BLACK         =  0");
  EXPECT_EQ(con::row_text(10).substr(33, 18), "BLUE          =  1");
  EXPECT_EQ(con::row_text(17).substr(33, 18), "WHITE         = 15");
  EXPECT_EQ(con::row_text(18).substr(14, 28), "Press a key to continue. . .");
}

// The blank after each "?" and Enter is the key that leaves the table. Were it not consumed there,
// the one-character screen prompt would take it as its whole answer and give colour 0 instead of
// 2.
TEST_F(InstallTest, QuestionMarkShowsTableThenAsksAgain) {
  write_file("vorplund", program_image(300, 100));
  // "?" at each prompt, a key to leave the table, then the colour.
  ASSERT_EQ(run({"vorplund", "bbs"}, "?\r 2\r?\r 11\rnx"), install_exit::kInstalled);
  const std::string& out = con::memory_output();
  // The table appears once for each of the two questions, and each question is put once before it
  // and once after.
  EXPECT_EQ(count(out, "LIGHT MAGENTA = 13"), 2u);
  EXPECT_EQ(count(out, "Enter screen color number (0-7,?): "), 2u);
  EXPECT_EQ(count(out, "Enter text color number (0-15,?): "), 2u);
  EXPECT_EQ(read_file("bbs/vorplund"), patched(program_image(300, 100), 100, 2, 11));
}

class ManualTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    write_file("vorplund", program_image(300, 100));
    // The user's own documents, which are nobody's manual.
    write_file("CV.doc", "curriculum vitae");
    write_file("tax return 2025.doc", "figures");
    write_file("extra.tkd", "more");
    // A stand-in spooler that records how many names it was handed and
    // what it read from its standard input, one job a line.
    fs::create_directory("spool");
    write_file("spool/lp", "#!/bin/sh\n{ printf '%s|' \"$#\"; cat; echo; } >> \"" + (dir_ / "lp.log").string() + "\"\n");
    setenv("PATH", ((dir_ / "spool").string() + ":" + std::getenv("PATH")).c_str(), 1);
  }
};

TEST_F(ManualTest, NoPrintsNothing) {
  // There is a manual to print, so a missing log is owed to the answer and not to a failed search.
  write_file("VORPLUND.doc", "the manual");
  for (const char* key : {"n", "N"}) {
    ASSERT_EQ(run({"vorplund", "bbs"}, std::string("1\r2\r") + key + "x"), install_exit::kInstalled);
    EXPECT_NE(con::memory_output().find("Print manual? Y/n: No"), std::string::npos);
    EXPECT_FALSE(fs::exists("lp.log"));
  }
}

// Any other key prints the manual found first, and nothing else.
TEST_F(ManualTest, AnyOtherKeyPrintsOnlyTheProgramsManual) {
  struct Case {
    const char* name;
    std::string key;
    std::vector<std::string> manuals;
    std::string program;
    std::string printed;  // empty: nothing to print
  };
  fs::create_directory("tools");
  write_file("tools/vorplund", program_image(300, 100));
  const Case cases[] = {
      {"beside the program first", "y", {"tools/VORPLUND.doc", "VORPLUND.doc"}, "tools/vorplund", "tools/VORPLUND.doc"},
      {"in the current directory, any letter case", "\r", {"vorplund.DOC"}, "vorplund", "vorplund.DOC"},
      {"none anywhere", "z", {}, "tools/vorplund", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("lp.log");
    for (const std::string& manual : c.manuals) write_file(manual, manual);
    ASSERT_EQ(run({c.program, "bbs"}, "1\r2\r" + c.key + "x"), install_exit::kInstalled);
    const std::string& out = con::memory_output();
    EXPECT_NE(out.find("Print manual? Y/n: Yes"), std::string::npos);
    if (c.printed.empty()) {
      EXPECT_FALSE(fs::exists("lp.log"));
      EXPECT_NE(out.find("\r\nNo manual (VORPLUND.doc) found beside VORPLUND, here or in the installed documents."),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(read_file("lp.log"), "0|" + c.printed + "\n");
    }
    for (const std::string& manual : c.manuals) fs::remove(manual);
  }
}

// A manual beside the program that is another account's link is passed
// over (it could name any file root may read) and the screen says so; the
// next place's manual is printed instead.
TEST_F(ManualTest, AManualLinkOfAnotherAccountIsNotPrinted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another account";
  fs::create_directory("tools");
  write_file("tools/vorplund", program_image(300, 100));
  write_file("secret", "root only", fs::perms(0600));
  fs::create_symlink(dir_ / "secret", "tools/VORPLUND.doc");
  ASSERT_EQ(::lchown("tools/VORPLUND.doc", 65534, 65534), 0);
  write_file("VORPLUND.doc", "the manual");
  ASSERT_EQ(run({"tools/vorplund", "bbs"}, "1\r2\ry" + std::string("x")), install_exit::kInstalled);
  EXPECT_EQ(read_file("lp.log"), "0|the manual\n");
  EXPECT_NE(con::memory_output().find("tools/VORPLUND.doc is a link of account nobody"), std::string::npos)
      << con::memory_output();
}

// A manual that cannot be printed is an error of its own, though the copy
// is installed: it is among the messages that also reach standard error,
// with the note that says what stood there.
TEST_F(ManualTest, AManualThatCannotBeOpenedIsAnError) {
  ASSERT_EQ(::mkfifo("VORPLUND.doc", 0644), 0);
  ASSERT_EQ(run({"vorplund", "bbs"}, "1\r2\ryx"), install_exit::kInstalled);
  EXPECT_FALSE(fs::exists("lp.log"));
  const std::string manual = (dir_ / "VORPLUND.doc").string();
  const std::vector<std::string> expected = {manual + ": Error: No such device or address",
                                             manual + " is a named pipe, not a regular file"};
  EXPECT_EQ(con::messages(), expected) << con::memory_output();
}

// With the program in the current directory, "beside the program" and
// "here" are one place: it is looked at, and a refused manual named, once.
TEST_F(ManualTest, TheCurrentDirectoryIsLookedAtOnceWhenItHoldsTheProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another account";
  write_file("vorplund", program_image(300, 100));
  write_file("secret", "root only", fs::perms(0600));
  fs::create_symlink(dir_ / "secret", "VORPLUND.doc");
  ASSERT_EQ(::lchown("VORPLUND.doc", 65534, 65534), 0);
  ASSERT_EQ(run({"vorplund", "bbs"}, "1\r2\ry" + std::string("x")), install_exit::kInstalled);
  const std::string& out = con::memory_output();
  const std::string note = "VORPLUND.doc is a link of account nobody";
  const std::size_t first = out.find(note);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(note, first + 1), std::string::npos) << out;
  EXPECT_FALSE(fs::exists("lp.log"));
}

TEST_F(InstallTest, ClosingScreenWithAndWithoutQuiet) {
  write_file("vorplund", program_image(300, 100));
  struct Case {
    std::vector<std::string> args;
    bool texts;
  };
  // The third case shows that an unknown extra argument is passed over and that /Q counts in
  // either letter case and in a later place.
  for (const Case& c : {Case{{"vorplund", "bbs"}, true}, Case{{"vorplund", "bbs", "/q"}, false},
                        Case{{"vorplund", "bbs", "extra", "/Q"}, false}}) {
    SCOPED_TRACE(c.args.size());
    ASSERT_EQ(run(c.args, colour_keys("1", "2") + "x"), install_exit::kInstalled);
    const std::string& out = con::memory_output();
    EXPECT_EQ(out.find("Press a key to continue. . .") != std::string::npos, c.texts);
    EXPECT_EQ(out.find("Thank you for using this program.") != std::string::npos, c.texts);
    // The closing screen writes its title in row 1; a quiet run leaves that row blank.
    EXPECT_EQ(con::row_text(1).substr(0, 11), c.texts ? "Install 1.0" : std::string(11, ' '));
    // Reset to white on black whether quiet or not.
    EXPECT_EQ(con::cell(80, 25).attr, 0x0F);
    EXPECT_EQ(con::cell(1, 1).attr, 0x0F);
    EXPECT_EQ(fs::current_path(), dir_);
  }
}

TEST_F(InstallTest, QuitReturnsToStartingDirectory) {
  for (const char* quiet : {"", "/q"}) {
    InstallPaths paths;
    // The constructor copies argv[2] without looking at argc, so a target must be there even
    // though nothing is installed.
    std::vector<std::string> words = {"install", "vorplund", "bbs"};
    if (*quiet != '\0') words.push_back(quiet);
    vpltest::Argv argv(std::move(words));
    Install run(argv.argc(), argv.argv(), paths);
    const std::string start = dir_.string();
    // install() would fill this member; it is not called here, so the test sets it by hand.
    std::snprintf(run.start_dir, sizeof run.start_dir, "%s", start.c_str());
    // Moves away first, so that quit has a change of directory to undo.
    fs::current_path("bbs");
    con::use_memory_console("");
    run.quit();
    EXPECT_EQ(fs::current_path(), dir_);
  }
}

TEST_F(InstallTest, TargetPathForms) {
  struct Case {
    std::string program;
    std::string target;
    std::string installed;
  };
  write_file("vorplund", program_image(300, 100));
  write_file("prog.com", program_image(300, 100));
  // Whatever separator ends the target, the file must land inside `bbs` under the program's own
  // name.
  const Case cases[] = {
      {"vorplund", "bbs\\", "bbs/vorplund"},     // trailing backslash kept single
      {"vorplund", "bbs/", "bbs/vorplund"},
      {"prog.com", "bbs", "bbs/prog.com"},       // extension kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_EQ(run({c.program, c.target}, colour_keys("1", "2") + "x"), install_exit::kInstalled);
    EXPECT_TRUE(fs::is_regular_file(c.installed));
  }
}

// A target that is not an existing directory is refused before any
// question, and nothing is created: taken as a prefix it installed beside it.
TEST_F(InstallTest, TargetNotADirectoryRefusedFirst) {
  write_file("vorplund", program_image(300, 100));
  write_file("notes.txt", "a file");
  // Without a mapping for drive Q, Q:\NOBBS stands for /NOBBS, as the expected text shows.
  unsetenv("DOSDRIVE_Q");
  struct Case {
    std::string target;
    std::string shown;
  };
  // The native path is added in parentheses where it differs from what was typed.
  const Case cases[] = {
      {"bbs/new-", "bbs/new-"},
      {"inst3\\bbs", "inst3\\bbs (inst3/bbs)"},
      {"notes.txt", "notes.txt"},
      {"Q:\\NOBBS", "Q:\\NOBBS (/NOBBS)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Valid keys are supplied although no question may come, so the run cannot end merely for want
    // of input.
    EXPECT_EQ(run({"vorplund", c.target}, colour_keys("1", "2") + "x"), install_exit::kTargetCreate);
    const std::string& out = con::memory_output();
    EXPECT_NE(out.find("\r\n" + c.shown + ": Error: Not a directory"), std::string::npos) << out;
    EXPECT_EQ(out.find("Enter screen color"), std::string::npos);
    EXPECT_TRUE(bbs_entries().empty());
    std::vector<std::string> here;
    for (const auto& entry : fs::directory_iterator(".")) here.push_back(entry.path().filename().string());
    std::sort(here.begin(), here.end());
    // Looks beside the target too: using notes.txt as a prefix would have made a file
    // notes.txtvorplund here.
    EXPECT_EQ(here, (std::vector<std::string>{"bbs", "notes.txt", "vorplund"}));
  }
}

// Any existing directory takes the file inside it, whatever its mode bits;
// one the account cannot write fails at the create.
TEST_F(InstallTest, DirectoryOfAnyModeTakesTheFileInside) {
  write_file("vorplund", program_image(300, 100));
  for (const fs::perms mode : {fs::perms(0555), fs::perms(01777), fs::perms(0700)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    fs::create_directory("odd");
    fs::permissions("odd", mode);
    // Root may write whatever the mode says, so for other accounts alone does 0555 make the create
    // fail.
    const bool writable = geteuid() == 0 || (mode & fs::perms::owner_write) != fs::perms::none;
    EXPECT_EQ(run({"vorplund", "odd"}, colour_keys("1", "2") + "x"),
              writable ? install_exit::kInstalled : install_exit::kTargetCreate);
    EXPECT_EQ(fs::exists("odd/vorplund"), writable);
    // The name that results when directory and file are joined without a separator.
    EXPECT_FALSE(fs::exists("oddvorplund"));
    fs::permissions("odd", fs::perms(0700));
    fs::remove_all("odd");
  }
}

TEST_F(InstallTest, ReplacesExistingTargetOfOtherCase) {
  write_file("vorplund", program_image(300, 100));
  write_file("bbs/VORPLUND", "old copy");
  ASSERT_EQ(run({"vorplund", "BBS"}, colour_keys("1", "2") + "x"), install_exit::kInstalled);
  // The target was given as BBS and the program in small letters, yet the existing names are found
  // and kept, with no second file beside the old one.
  EXPECT_EQ(bbs_entries(), std::vector<std::string>{"VORPLUND"});
  EXPECT_EQ(read_file("bbs/VORPLUND").size(), 300u);
}

TEST_F(InstallTest, SymbolicLinkTargetReplacedWhereItPoints) {
  write_file("vorplund", program_image(300, 100));
  fs::create_directory("real");
  write_file("real/vorplund", "old copy");
  // The link names an absolute path, because a relative one would be resolved from inside `bbs`.
  fs::create_symlink(dir_ / "real/vorplund", "bbs/vorplund");
  ASSERT_EQ(run({"vorplund", "bbs"}, colour_keys("1", "2") + "x"), install_exit::kInstalled);
  // Moving the new copy over the link itself would have left a regular file here.
  EXPECT_TRUE(fs::is_symlink("bbs/vorplund"));
  EXPECT_EQ(read_file("real/vorplund"), patched(program_image(300, 100), 100, 1, 2));
}

// A link another account planted in the target directory is not followed,
// wherever it stands in the chain: as root that would replace any file the
// link names. The sysop's own link before it changes nothing.
TEST_F(InstallTest, SymbolicLinkOfAnotherAccountRefusedAnywhereInTheChain) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another account";
  write_file("vorplund", program_image(300, 100));
  write_file("victim", "precious", fs::perms(0600));
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> own_links, others_links;  // {at, to}
  } cases[] = {
      {"the target itself", {}, {{"bbs/vorplund", (dir_ / "victim").string()}}},
      {"after the sysop's link", {{"bbs/vorplund", "vorplund-1.0"}}, {{"bbs/vorplund-1.0", (dir_ / "victim").string()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [at, to] : c.own_links) fs::create_symlink(to, at);
    for (const auto& [at, to] : c.others_links) {
      fs::create_symlink(to, at);
      ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(run({"vorplund", "bbs"}, colour_keys("1", "2") + "x"), install_exit::kTargetCreate);
    EXPECT_NE(con::memory_output().find("/bbs/" + fs::path(c.others_links[0].first).filename().string() +
                                        " is a link of account nobody (uid 65534)"),
              std::string::npos)
        << con::memory_output();
    EXPECT_EQ(read_file("victim"), "precious");
    EXPECT_EQ(fs::status("victim").permissions(), fs::perms(0600));
    EXPECT_EQ(bbs_entries().size(), c.own_links.size() + c.others_links.size());
    for (const auto& entry : fs::directory_iterator("bbs")) fs::remove(entry.path());
  }
}

// A target directory that is another account's link is refused before any
// question, and the screen says whose link it is: "Not a directory" alone
// named a directory the sysop can see.
TEST_F(InstallTest, TargetDirectoryThatIsAnotherAccountsLinkNamesTheLink) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another account";
  write_file("vorplund", program_image(300, 100));
  fs::create_directory("elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", "bbs/bin");
  ASSERT_EQ(::lchown("bbs/bin", 65534, 65534), 0);
  EXPECT_EQ(run({"vorplund", "bbs/bin"}, colour_keys("1", "2") + "x"), install_exit::kTargetCreate);
  const std::string& out = con::memory_output();
  EXPECT_NE(out.find("bbs/bin: Error: Permission denied\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("/bbs/bin is a link of account nobody (uid 65534)"), std::string::npos) << out;
  EXPECT_EQ(out.find("Enter screen color"), std::string::npos);
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

TEST_F(InstallTest, ReinstallInPlaceChangesOnlyColours) {
  const std::string image = program_image(300, 100);
  // Source and target are the same file in this test. The copy is built in a staged file and moved
  // over the target at the end, so the source is still whole while it is read.
  write_file("bbs/vorplund", image, fs::perms(0700));
  fs::current_path("bbs");
  ASSERT_EQ(run({"vorplund", "."}, colour_keys("4", "11") + "x"), install_exit::kInstalled);
  EXPECT_EQ(read_file("vorplund"), patched(image, 100, 4, 11));
  EXPECT_EQ(fs::status("vorplund").permissions(), fs::perms(0700));
  // Needed before bbs_entries, which looks for `bbs` from the current directory.
  fs::current_path(dir_);
  EXPECT_EQ(bbs_entries(), std::vector<std::string>{"vorplund"});
}

TEST_F(InstallTest, FindsProgramAlongPath) {
  fs::create_directory("tools");
  const std::string image = program_image(300, 100);
  write_file("tools/VorPlund", image);
  // Replaces PATH entirely: the search has to pass a directory that does not exist and then match
  // VorPlund in another letter case.
  setenv("PATH", ("/nonexistent:" + (dir_ / "tools").string()).c_str(), 1);
  ASSERT_EQ(run({"vorplund", "bbs"}, colour_keys("1", "2") + "x"), install_exit::kInstalled);
  // The installed file is named as the argument was typed, not as the file found is spelled.
  EXPECT_EQ(read_file("bbs/vorplund"), patched(image, 100, 1, 2));
}

TEST_F(InstallTest, OpenFailures) {
  write_file("vorplund", program_image(300, 100));
  fs::create_directory("adir");
  // A program found nowhere ends the run before the questions; a directory
  // of its name is no program.
  const vpltest::InstallFailure cases[] = {
      {{"missing", "bbs"}, install_exit::kSourceOpen, "\r\nmissing: Error: No such file or directory"},
      {{"missing", "nodir"}, install_exit::kSourceOpen, "\r\nmissing: Error: No such file or directory"},
      {{"adir", "bbs"}, install_exit::kSourceOpen, "\r\nadir: Error: No such file or directory"},
  };
  // In the second case both arguments are wrong and the program is the one reported, so it is
  // looked for before the target is checked.
  for (const vpltest::InstallFailure& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run(c.args, colour_keys("1", "2") + "x"), c.code);
    EXPECT_NE(con::memory_output().find(c.message), std::string::npos) << con::memory_output();
    EXPECT_EQ(con::memory_output().find("Enter screen color"), std::string::npos);
    EXPECT_EQ(con::memory_output().find("ready for use"), std::string::npos);
  }
  // A directory where the program should go cannot be replaced.
  fs::create_directory("bbs/vorplund");
  // This run gets through the questions; it fails when target_replaceable tries to open the
  // directory for writing.
  EXPECT_EQ(run({"vorplund", "bbs"}, colour_keys("1", "2") + "x"), install_exit::kTargetCreate);
  EXPECT_EQ(bbs_entries(), std::vector<std::string>{"vorplund"});
}

TEST_F(InstallTest, ColourBlockMissingOrAmbiguousLeavesOldCopy) {
  std::string twice = program_image(400, 10);
  // Repeats the 18-byte block from offset 10 at offset 200, so the signature occurs twice.
  twice.replace(200, 18, program_image(400, 10).substr(10, 18));
  struct Case {
    std::string source;
    std::string message;
  };
  for (const Case& c : {Case{"plain text, no block", "no colour block found; not a vorplund program"},
                        Case{twice, "more than one colour block found"}}) {
    write_file("prog", c.source);
    write_file("bbs/prog", "older installed copy");
    // The block is searched for in the finished staged copy, so the questions are answered and the
    // data copied before this error. Publishing is not reached, which is why the old file is
    // intact.
    EXPECT_EQ(run({"prog", "bbs"}, colour_keys("1", "2") + "x"), install_exit::kNoColourBlock);
    EXPECT_NE(con::memory_output().find(c.message), std::string::npos);
    EXPECT_EQ(read_file("bbs/prog"), "older installed copy");
    EXPECT_EQ(bbs_entries(), std::vector<std::string>{"prog"});
  }
}

// A read or write that fails, or a short write, ends the run with 204 and
// never leaves a partial copy in place of the old one.
TEST_F(InstallTest, FailedCopyKeepsOlderCopy) {
  // `nth` tells which read or write fails and `error` the errno it gives; a short write has no
  // error but a `short_count` of bytes.
  struct Case {
    const char* name;
    bool on_write;
    long nth;
    int error;
    std::size_t short_count;
    std::string message;
  };
  // The 50000 bytes go over as pieces of 40960 and 9040, so a fault in the second call strikes
  // when part of the copy exists. A failed read names the source and a failed write the target.
  // The short write stops after 100 bytes and is reported as a full disk.
  const Case cases[] = {
      {"read fails", false, 2, EIO, 0, "vorplund: Error: Input/output error"},
      {"write fails", true, 2, ENOSPC, 0, "bbs\\vorplund: Error: No space left on device"},
      {"short write", true, 1, 0, 100, "bbs\\vorplund: Error: No space left on device"},
  };
  write_file("vorplund", program_image(50000, 45000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("bbs/vorplund", "older installed copy");
    dosfile::inject_fault(c.on_write, c.nth, c.error, c.short_count);
    EXPECT_EQ(run({"vorplund", "bbs"}, colour_keys("1", "2") + "x"), install_exit::kCopyFailed);
    dosfile::clear_faults();
    EXPECT_NE(con::memory_output().find(c.message), std::string::npos) << con::memory_output();
    EXPECT_EQ(read_file("bbs/vorplund"), "older installed copy");
    EXPECT_EQ(bbs_entries(), std::vector<std::string>{"vorplund"});
  }
}

TEST_F(InstallTest, OverlongArgumentsAndNamesRefused) {
  const std::string long_dir(80, 'd');
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  // The limits are 79 for a path, 8 for a name and 4 for an extension with its dot. "longername"
  // has 10 letters and ".exes" 5 characters. In the last case the argument itself fits, but 72 + 1
  // + 8 makes a target path of 81.
  const Case cases[] = {
      {{std::string(80, 'p'), "bbs"}, std::string(80, 'p')},
      {{"vorplund", long_dir}, long_dir},
      {{"longername", "bbs"}, "longername"},
      {{"prog.exes", "bbs"}, "prog.exes"},
      {{"vorplund", std::string(72, 'd')}, std::string(72, 'd') + "\\vorplund"},
  };
  // The directory must exist, so that the length is the sole reason to refuse it.
  fs::create_directory(std::string(72, 'd'));
  write_file("vorplund", program_image(300, 100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(run(c.args, colour_keys("1", "2") + "x"), install_exit::kPathTooLong);
    EXPECT_NE(con::memory_output().find("\r\nError: path too long: " + c.shown), std::string::npos);
  }
  EXPECT_TRUE(bbs_entries().empty());
  EXPECT_TRUE(fs::is_empty(std::string(72, 'd')));
}

// Where it differs from vorplund's conversion: only blank and tab are
// skipped, and a value past 32 bits wraps instead of saturating.
TEST(InstallAtoi, ConvertsLikeTheRuntime) {
  struct Case {
    const char* text;
    int value;
  };
  // 65537 is 65536 + 1, and its low 16 bits give 1. 2147483648 has 16 zero bits at the bottom and
  // gives 0, where a value held at 2147483647 would give -1. The vertical tab is not skipped, so
  // no digit is reached and the result is 0.
  for (const Case c : {Case{"", 0}, Case{"7", 7}, Case{"  12x", 12}, Case{"-1", -1}, Case{"+3", 3}, Case{"a1", 0},
                       Case{"65537", 1}, Case{"\t4", 4}, Case{"\v5", 0}, Case{"2147483648", 0}}) {
    EXPECT_EQ(atoi_wrap16(reinterpret_cast<const unsigned char*>(c.text)), c.value) << c.text;
  }
}

}  // namespace
