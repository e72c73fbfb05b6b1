#include "services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "print_command.h"
#include "scratch_test.h"

namespace fs = std::filesystem;

namespace {

using vpltest::read_file;
using vpltest::ScratchDirTest;
using vpltest::write_file;

// The last separator and the last dot decide: the dot in "v1.1/" belongs to the directory, "a.b.c"
// has the extension ".c", and ".." is a name without one.
TEST(SplitPath, BothSeparatorsDriveNameAndExtension) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\SF\\VORPLUND.EXE", "C:", "\\SF\\", "VORPLUND", ".EXE"},
      {"d:/bbs/v1.1/prog", "d:", "/bbs/v1.1/", "prog", ""},
      {"sub\\dir/prog.com", "", "sub\\dir/", "prog", ".com"},
      {"vorplund", "", "", "vorplund", ""},
      {"a.b.c", "", "", "a.b", ".c"},
      {"c:", "c:", "", "", ""},
      {"..", "", "", "..", ""},
  };
  for (const Case& c : cases) {
    const dosserv::PathParts parts = dosserv::split_path(c.path);
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

// "*.*" also takes a name without an extension, while "*.doc" refuses a plain "doc", whose
// extension is empty.
TEST(Wildcards, MatchNameAndExtensionIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.doc", "MANUAL.DOC", true},  {"*.doc", "manual.docx", false}, {"*.doc", "x.y.doc", true},
      {"*.*", "readme", true},        {"?.doc", "ab.doc", false},      {"a?c.t*", "ABC.TKD", true},
      {"*.doc", "doc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform_detail::matches_wildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class ServicesTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    // Runs first, because the lines below need dir_ and create bin by a relative path.
    ScratchDirTest::SetUp();
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    fs::create_directory("bin");
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    ScratchDirTest::TearDown();
  }
  // A stand-in spooler that records its arguments, one a line.
  void install_spooler() {
    // The output path is absolute, and quoting "$@" keeps a name with blanks on one line. The
    // script appends, so a test that runs it twice must remove the old record first.
    write_file("bin/lp", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " + (dir_ / "printed").string() + "\n");
    chmod("bin/lp", 0755);
  }

 private:
  std::string saved_path_;
};

TEST_F(ServicesTest, SearchPathLooksInTheCurrentDirectoryThenPath) {
  fs::create_directories("other");
  write_file("bin/VORPLUND", "on path");
  write_file("other/vorplund", "");
  // The doubled colon puts an empty entry in the middle of PATH; the search has to get past it to
  // reach bin.
  setenv("PATH", ((dir_ / "other").string() + "::" + (dir_ / "bin").string()).c_str(), 1);
  EXPECT_EQ(dosserv::search_path("vorplund"), (dir_ / "other/vorplund").string());
  EXPECT_EQ(dosserv::search_path("Vorplund"), (dir_ / "other/vorplund").string());
  fs::remove("other/vorplund");
  EXPECT_EQ(dosserv::search_path("vorplund"), (dir_ / "bin/VORPLUND").string());

  // The current directory is not named in PATH by its path, yet its file now wins over the one in
  // bin.
  write_file("Vorplund", "here");
  EXPECT_EQ(dosserv::search_path("vorplund"), (dir_ / "Vorplund").string());

  fs::create_directory("prog");  // a directory is not a program
  EXPECT_EQ(dosserv::search_path("PROG"), "");
  EXPECT_EQ(dosserv::search_path("missing"), "");
  EXPECT_EQ(dosserv::search_path("BIN\\vorplund"), (dir_ / "bin/VORPLUND").string());
}

TEST_F(ServicesTest, CopyToPrinterHandsMatchingFilesToTheSpooler) {
  install_spooler();
  for (const char* name : {"b.doc", "A.DOC", "it's.doc", "-x.doc", "notes.txt", ".hidden.doc"}) write_file(name, "");
  fs::create_directory("dir.doc");
  EXPECT_EQ(dosserv::run_command("copy *.doc prn"), 0);
  // Byte order puts "-" before capitals and capitals before small letters. The "./" keeps the
  // spooler from reading "-x.doc" as an option. The hidden file, the directory and the text file
  // are left out.
  EXPECT_EQ(read_file("printed"), "./-x.doc\nA.DOC\nb.doc\nit's.doc\n");

  fs::remove("printed");
  EXPECT_EQ(dosserv::run_command("COPY *.TKD PRN"), 0);
  EXPECT_FALSE(fs::exists("printed"));  // nothing matched: the spooler is not run
}

// PATH holds just an empty bin here, so no `lp` can be found. Both streams are captured to show
// that not even an error message reaches the user's screen.
TEST_F(ServicesTest, CopyToPrinterWithoutSpoolerPrintsNothing) {
  write_file("manual.doc", "");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(dosserv::run_command("copy *.doc prn"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ServicesTest, OtherCommandsRunThroughTheShell) {
  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EQ(dosserv::run_command("printf hi > out.txt; exit 3"), 3);
  EXPECT_EQ(read_file("out.txt"), "hi");
}

TEST_F(ServicesTest, ChangeDirTakesNativeAndDosPaths) {
  fs::create_directories("Sub/Deeper");
  // Taken from current_dir() and not from dir_, so that later comparisons use the same form of the
  // path that getcwd gives.
  const std::string start = dosserv::current_dir();
  EXPECT_EQ(dosserv::change_dir("sub\\deeper"), 0);
  EXPECT_EQ(dosserv::current_dir(), (fs::path(start) / "Sub/Deeper").string());
  EXPECT_EQ(dosserv::change_dir(start.c_str()), 0);
  EXPECT_EQ(dosserv::current_dir(), start);
  EXPECT_EQ(dosserv::change_dir("nowhere"), -1);
}

}  // namespace
