#include "dosfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "scratch_test.h"

namespace fs = std::filesystem;

namespace {

using vpltest::read_file;
using vpltest::ScratchDirTest;
using vpltest::write_file;

class DosFileTest : public ScratchDirTest {
 protected:
  // The whole content of a file read through dosfile.
  static std::string read_all(const char* dos_path) {
    const int fd = dosfile::open(dos_path, dosfile::kReadOnly);
    // The marker keeps a failed open apart from an empty file, which gives "".
    if (fd < 0) return "<open failed>";
    std::string content;
    char buffer[256];
    ssize_t n;
    while ((n = dosfile::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
    dosfile::close(fd);
    return content;
  }
};

TEST_F(DosFileTest, NamesAreFoundIgnoringCaseExactSpellingFirst) {
  write_file("SFUSERS.DAT", "upper");
  EXPECT_EQ(read_all("sfusers.dat"), "upper");

  // Added only after the first lookup, which needed SFUSERS.DAT to be the sole match. The three
  // names can coexist only on a case-sensitive file system.
  write_file("sfusers.dat", "lower");
  write_file("SfUsers.Dat", "mixed");
  EXPECT_EQ(read_all("sfusers.dat"), "lower");
  EXPECT_EQ(read_all("SfUsers.Dat"), "mixed");
  // No exact spelling: the first match in byte order (upper case sorts first).
  EXPECT_EQ(read_all("sfUSERS.dat"), "upper");
}

// What the walk's last lstat saw stands in for another lstat of the same
// name, so it must be that name's and only when the walk made it.
TEST_F(DosFileTest, TheWalkTellsWhatItsLastLookAtTheNameAsWrittenFound) {
  write_file("DATA.DAT", "x");
  fs::create_directory("dir");
  fs::create_symlink("DATA.DAT", "link.dat");
  const struct {
    const char* path;
    bool looked;
    int error;
    bool may_exist;
  } cases[] = {
      {"DATA.DAT", true, 0, true},
      {"link.dat", true, 0, true},
      {"data.dat", false, 0, true},        // found in another letter case
      {"none.dat", true, ENOENT, false},
      {"dir\\none.dat", true, ENOENT, false},
      {"DATA.DAT\\x", true, ENOTDIR, false},
      {"dir\\", false, 0, true},           // a trailing separator is looked at anew
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    dosfile::NameSeen seen;
    dosfile::native_path(c.path, seen);
    EXPECT_EQ(seen.looked, c.looked);
    EXPECT_EQ(seen.error, c.error);
    EXPECT_EQ(dosfile::may_exist(c.path), c.may_exist);
  }
  dosfile::NameSeen seen;
  dosfile::native_path("link.dat", seen);
  EXPECT_TRUE(S_ISLNK(seen.mode));

  // Several names answered together as each would be alone.
  EXPECT_TRUE(dosfile::any_may_exist({"none.dat", "data.dat"}));
  EXPECT_TRUE(dosfile::any_may_exist({"none.dat", "DIR\\"}));
  EXPECT_TRUE(dosfile::any_may_exist({"dir\\none.dat", "DIR\\..\\Data.Dat"}));
  EXPECT_FALSE(dosfile::any_may_exist({"none.dat", "dir\\none.dat", "DATA.DAT\\x", "other.ndx"}));
}

TEST_F(DosFileTest, CreateUsesTheNameAsWrittenOnlyWithoutAnyMatch) {
  int fd = dosfile::open("New.Txt", dosfile::kWriteOnly | dosfile::kCreate);
  ASSERT_GE(fd, 0);
  dosfile::close(fd);
  EXPECT_TRUE(fs::exists("New.Txt"));

  // native_path turns NEW.TXT into the existing New.Txt before the system open, so kCreate finds a
  // file and kTruncate empties that one.
  fd = dosfile::open("NEW.TXT", dosfile::kWriteOnly | dosfile::kCreate | dosfile::kTruncate);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dosfile::write(fd, "x", 1), 1);
  dosfile::close(fd);
  // Counts the directory's entries: a second file made under the new spelling would give 2.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  EXPECT_EQ(read_file("New.Txt"), "x");

  errno = 0;
  // Exclusive creation also works on the resolved name: new.txt becomes New.Txt, which exists.
  // Without the lookup a second file would be created and the open would succeed.
  EXPECT_EQ(dosfile::open("new.txt", dosfile::kReadWrite | dosfile::kCreate | dosfile::kExclusive), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(DosFileTest, PathsAcceptBothSeparatorsAndDriveMappings) {
  fs::create_directories("Sf/Display");
  write_file("Sf/Display/12.BBS", "");
  const std::string here = dir_.string();
  setenv("DOSDRIVE_Q", here.c_str(), 1);
  unsetenv("DOSDRIVE_Z");

  const vpltest::PathCase cases[] = {
      {"sf\\display\\12.bbs", "Sf/Display/12.BBS"},
      {"SF/DISPLAY/12.bbs", "Sf/Display/12.BBS"},
      {"q:\\SF\\DISPLAY\\12.BBS", here + "/Sf/Display/12.BBS"},
      {"Q:sf\\display\\", here + "/Sf/Display/"},
      {"Z:sf\\missing.txt", "Sf/missing.txt"},
      {"Z:\\", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dosfile::native_path(c.path), c.expected) << c.path;
  // A rooted path without a mapped drive starts at the root.
  EXPECT_EQ(dosfile::native_path(("Z:" + here + "\\SF\\display").c_str()), here + "/Sf/Display");
  unsetenv("DOSDRIVE_Q");
}

// "\\FOO" is taken from the root of the mapped drive that holds the current
// directory, else from "/"; a drive letter given decides by itself, and a
// Linux path ("/srv/...") is one.
TEST_F(DosFileTest, RootedPathWithoutDriveStartsAtTheCurrentDrive) {
  fs::create_directories("bbs/Display");
  fs::create_directories("other");
  // A result under a mapped drive carries the path realpath gives for the mapping, so the expected
  // strings match only while dir_ has no symbolic link in it.
  const std::string here = dir_.string();
  struct Case {
    const char* name;
    std::string drive_q;  // DOSDRIVE_Q, unset when empty
    std::string drive_r;
    const char* cwd;
    std::string dos;
    std::string native;
  };
  // In the deepest mapping case both Q: and R: hold the current directory, and the longer root
  // wins: "\display" is looked up in bbs and found as Display. A trailing slash on a mapping makes
  // no difference, since realpath removes it. The cases expecting "/x" or "/DISPLAY" need a root
  // directory with no entry of that name in another letter case.
  const Case cases[] = {
      {"cwd below Q:", here + "/bbs", "", "bbs/Display", "\\DISPLAY\\3.BBS", here + "/bbs/Display/3.BBS"},
      {"cwd at Q:", here + "/bbs/", "", "bbs", "\\display/", here + "/bbs/Display/"},
      {"a Linux path stays one", here + "/bbs", "", "bbs", here + "/other", here + "/other"},
      {"the deepest mapping", here, here + "/bbs", "bbs/Display", "\\display", here + "/bbs/Display"},
      {"cwd outside every mapping", here + "/bbs", "", "other", "\\DISPLAY", "/DISPLAY"},
      {"a name that only starts like Q:", here + "/b", "", "bbs", "\\x", "/x"},
      {"no mapping", "", "", "bbs", "\\x", "/x"},
      {"an unmapped drive given", "", here + "/bbs", "bbs", "Z:\\x", "/x"},
  };
  unsetenv("DOSDRIVE_Z");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set or unset in every round, so no mapping carries over from the case
    // before.
    for (const auto& [name, value] : {std::pair{"DOSDRIVE_Q", c.drive_q}, std::pair{"DOSDRIVE_R", c.drive_r}}) {
      if (value.empty()) {
        unsetenv(name);
      } else {
        setenv(name, value.c_str(), 1);
      }
    }
    fs::current_path(dir_ / c.cwd);
    // The drive's root is worked out from the current directory on each call, so the change of
    // directory has to come first. EXPECT rather than ASSERT lets a mismatch still reach the lines
    // that restore the directory and the variables.
    EXPECT_EQ(dosfile::native_path(c.dos.c_str()), c.native);
    fs::current_path(dir_);
  }
  unsetenv("DOSDRIVE_Q");
  unsetenv("DOSDRIVE_R");
}

// Messages name the absolute native path, then a DOS path as it was given.
TEST_F(DosFileTest, ShownPathIsTheNativePathThenTheDosPath) {
  fs::create_directories("SF/Display");
  const std::string here = fs::current_path().string();
  setenv("DOSDRIVE_Q", (here + "/SF").c_str(), 1);
  unsetenv("DOSDRIVE_Z");
  const vpltest::PathCase cases[] = {
      {"callers.log", here + "/callers.log"},
      {"sf/display/3.bbs", here + "/SF/Display/3.bbs"},
      {"sf\\display\\3.BBS", here + "/SF/Display/3.BBS (sf\\display\\3.BBS)"},
      {"Q:\\DISPLAY\\3.BBS", here + "/SF/Display/3.BBS (Q:\\DISPLAY\\3.BBS)"},
      {"Z:3.BBS", here + "/3.BBS (Z:3.BBS)"},
      {"/srv/bbs/3.BBS", "/srv/bbs/3.BBS"},
  };
  for (const auto& c : cases) EXPECT_EQ(dosfile::shown_path(c.path), c.expected) << c.path;
  unsetenv("DOSDRIVE_Q");
}

TEST_F(DosFileTest, TextModeWritesCrLfAndAppends) {
  const unsigned mode = dosfile::kReadWrite | dosfile::kCreate | dosfile::kAppend | dosfile::kText;
  int fd = dosfile::open("37.BBS", mode);
  ASSERT_GE(fd, 0);
  // The length 5 takes in the NUL, which must pass through unchanged. The result counts the
  // caller's 5 bytes although 7 reach the file.
  EXPECT_EQ(dosfile::write(fd, "a\nb\n\0", 5), 5);
  dosfile::close(fd);

  // A long write crosses the translation buffer's boundary many times.
  const std::string many(10000, '\n');
  fd = dosfile::open("37.bbs", mode);
  ASSERT_GE(fd, 0);
  // Each line feed fills two bytes of the 8192-byte buffer, so it is flushed after 4096 of them:
  // two full buffers, then the remaining 1808 as 3616 bytes. The result is still 10000.
  EXPECT_EQ(dosfile::write(fd, many.data(), many.size()), static_cast<ssize_t>(many.size()));
  dosfile::close(fd);

  std::string expected("a\r\nb\r\n\0", 7);
  for (int i = 0; i < 10000; ++i) expected += "\r\n";
  EXPECT_EQ(read_file("37.BBS"), expected);

  // The same descriptor number reused for a binary file writes bytes as given.
  fd = dosfile::open("plain", dosfile::kWriteOnly | dosfile::kCreate);
  // Each open stores fresh flags for its descriptor; a text flag left over would put 3 bytes in
  // the file.
  EXPECT_EQ(dosfile::write(fd, "a\n", 2), 2);
  dosfile::close(fd);
  EXPECT_EQ(read_file("plain"), "a\n");
}

TEST_F(DosFileTest, SeekAndEndOfFile) {
  write_file("data", "abcdef");
  const int fd = dosfile::open("DATA", dosfile::kReadOnly);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dosfile::eof(fd), 0);
  // Two bytes before the end of six is offset 4, so the next read gets 2 bytes although 8 are
  // asked for.
  EXPECT_EQ(dosfile::seek(fd, -2, SEEK_END), 4);
  char buffer[8];
  EXPECT_EQ(dosfile::read(fd, buffer, sizeof buffer), 2);
  EXPECT_EQ(dosfile::eof(fd), 1);
  EXPECT_EQ(dosfile::read(fd, buffer, sizeof buffer), 0);
  dosfile::close(fd);
  // On a closed descriptor the position cannot be read, which gives -1 and not "at end".
  EXPECT_EQ(dosfile::eof(fd), -1);
}

TEST_F(DosFileTest, OpenFailures) {
  fs::create_directory("adir");
  ASSERT_EQ(mkfifo("pipe.dat", 0666), 0);
  struct Case {
    const char* path;
    unsigned mode;
    int error;
  } cases[] = {
      {"missing.dat", dosfile::kReadOnly, ENOENT},
      {"nodir\\file.dat", dosfile::kWriteOnly | dosfile::kCreate, ENOENT},
      {"ADIR", dosfile::kReadOnly, EISDIR},
      // A FIFO would make every read wait for a writer that never comes.
      {"PIPE.DAT", dosfile::kReadOnly, ENXIO},
      {"pipe.dat", dosfile::kReadWrite, ENXIO},
      // A device read as a data file would never end.
      {"/dev/zero", dosfile::kReadOnly, ENXIO},
      {"/dev/zero", dosfile::kReadWrite, ENXIO},
      {"any", dosfile::kCreate, EINVAL},
      {"any", dosfile::kReadOnly | dosfile::kWriteOnly, EINVAL},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(dosfile::open(c.path, c.mode), -1) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  EXPECT_FALSE(fs::exists("any"));
  // Written or appended to, a device would take a record or a screen meant
  // for a file; the note says what stood there.
  for (const unsigned mode : {unsigned{dosfile::kWriteOnly}, unsigned{dosfile::kReadWrite | dosfile::kAppend}}) {
    errno = 0;
    EXPECT_EQ(dosfile::open("/dev/full", mode), -1) << mode;
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(dosfile::refusal_note(), "/dev/full is a device, not a regular file");
  }
  // Opened for writing alone, a FIFO without a reader fails before it can
  // be looked at; the note still names it.
  EXPECT_EQ(dosfile::open("pipe.dat", dosfile::kWriteOnly), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(dosfile::refusal_note(), "pipe.dat is a named pipe, not a regular file");
}

// Whichever call finds it, the open itself or the look after it, what is
// no regular file is named: a directory the display file's read-write open
// meets, a socket.
TEST_F(DosFileTest, EveryFileThatIsNotRegularIsNamed) {
  fs::create_directory("adir");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "sock.dat");
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const struct Case {
    const char* path;
    unsigned mode;
    int error;
    const char* note;
  } cases[] = {
      {"adir", dosfile::kReadWrite | dosfile::kCreate | dosfile::kAppend, EISDIR, "adir is a directory"},
      {"adir", dosfile::kWriteOnly, EISDIR, "adir is a directory"},
      {"sock.dat", dosfile::kReadOnly, ENXIO, "sock.dat is a socket"},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(dosfile::open(c.path, c.mode), -1) << c.path << " " << c.mode;
    EXPECT_EQ(errno, c.error) << c.path << " " << c.mode;
    EXPECT_EQ(dosfile::refusal_note(), std::string(c.note) + ", not a regular file") << c.mode;
  }
  ::close(listener);
}

TEST_F(DosFileTest, ErrorTexts) {
  EXPECT_STREQ(dosfile::error_text(ENOENT), "No such file or directory");
  EXPECT_STREQ(dosfile::error_text(EACCES), "Permission denied");
  // Negative numbers never reach the C library; 100000 does, and has no entry there.
  EXPECT_STREQ(dosfile::error_text(-22), "Unknown error");
  EXPECT_STREQ(dosfile::error_text(-1), "Unknown error");
  EXPECT_STREQ(dosfile::error_text(100000), "Unknown error");
}

TEST_F(DosFileTest, MakeReadWriteExistsAndRemove) {
  write_file("VORPLUND.TMP", "9");
  chmod("VORPLUND.TMP", 0444);
  EXPECT_EQ(dosfile::attributes("vorplund.tmp"), dosfile::kAttrArchive | dosfile::kAttrReadOnly);
  EXPECT_EQ(dosfile::make_read_write("vorplund.tmp"), 0);
  struct stat st;
  ASSERT_EQ(stat("VORPLUND.TMP", &st), 0);
  // 0444 with the owner's read and write bits (0600) added is 0644; group and others keep what
  // they had.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(dosfile::attributes("vorplund.tmp"), dosfile::kAttrArchive);

  EXPECT_TRUE(dosfile::exists("Vorplund.Tmp"));
  EXPECT_EQ(dosfile::remove("vorplund.tmp"), 0);
  EXPECT_FALSE(dosfile::exists("vorplund.tmp"));

  errno = 0;
  EXPECT_EQ(dosfile::make_read_write("vorplund.tmp"), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(dosfile::remove("vorplund.tmp"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosFileTest, AttributesOfDirectoriesAndFiles) {
  fs::create_directory("bbs");
  fs::create_directory("locked");
  chmod("locked", 0555);
  write_file("bbs/prog", "");
  EXPECT_EQ(dosfile::attributes("BBS"), dosfile::kAttrDirectory);
  // The read-only bit comes from the owner's write bit in the mode, not from an access test, so
  // root gets the same answer.
  EXPECT_EQ(dosfile::attributes("locked"), dosfile::kAttrDirectory | dosfile::kAttrReadOnly);
  EXPECT_EQ(dosfile::attributes("bbs\\PROG"), dosfile::kAttrArchive);
  errno = 0;
  EXPECT_EQ(dosfile::attributes("nothing"), -1);
  EXPECT_EQ(errno, ENOENT);
}

// The safety net of a dry run: once changes are refused, nothing that could
// change a file gets through, while reading and the open of an existing
// file for reading and writing still work. Run in a child process, since
// the refusal lasts for the rest of the process.
TEST_F(DosFileTest, RefusedChangesFailWithEroFsAndReadsStillWork) {
  write_file("f", "abc");
  // The child shares the directory, so the checks after it see whatever it did to the files.
  EXPECT_EXIT(
      {
        dosfile::refuse_changes();
        char buffer[3];
        const int fd = dosfile::open("F", dosfile::kReadWrite);
        const bool reads = fd >= 0 && dosfile::read(fd, buffer, 3) == 3;
        errno = 0;
        const bool refused = dosfile::write(fd, "x", 1) == -1 && errno == EROFS &&
                             dosfile::truncate(fd, 0) == -1 && errno == EROFS &&
                             dosfile::open("new", dosfile::kReadWrite | dosfile::kCreate) == -1 && errno == EROFS &&
                             dosfile::open("f", dosfile::kReadWrite | dosfile::kAppend) == -1 && errno == EROFS &&
                             dosfile::open("f", dosfile::kWriteOnly | dosfile::kTruncate) == -1 && errno == EROFS &&
                             dosfile::remove("f") == -1 && errno == EROFS &&
                             dosfile::make_read_write("f") == -1 && errno == EROFS;
        std::exit(reads && refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file("f"), "abc");
  EXPECT_FALSE(std::filesystem::exists("new"));
}

TEST_F(DosFileTest, ChecksSayWhetherAFileCouldBeAppendedOrRemoved) {
  write_file("f", "abc");
  std::filesystem::create_directory("ro");
  ::chmod("ro", 0555);
  EXPECT_EQ(dosfile::append_check("F"), 0);
  // A missing file is judged by its directory, here the writable current one; in the next case the
  // directory is missing too, hence ENOENT.
  EXPECT_EQ(dosfile::append_check("new"), 0);
  EXPECT_EQ(dosfile::append_check("missing\\new"), ENOENT);
  EXPECT_EQ(dosfile::remove_check("f"), 0);
  if (::geteuid() != 0) {  // root may write anywhere
    EXPECT_EQ(dosfile::append_check("ro/new"), EACCES);
    // There is no ro/f: the directory is checked first, and its EACCES is the answer.
    EXPECT_EQ(dosfile::remove_check("ro/f"), EACCES);
  }
  ::chmod("ro", 0755);
}

// The calls that look at, change or remove a file by its name come under
// the link rule as the opens do: through another account's link they
// neither tell anything about the file it names nor touch it.
TEST_F(DosFileTest, ChecksAndChangesFollowNoLinkOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link another owner";
  fs::create_directory("outside");
  write_file("outside/canary", "canary");
  ::chmod("outside/canary", 0400);
  for (const auto& [link, to] : {std::pair{"file", "outside/canary"}, std::pair{"dir", "outside"}}) {
    ASSERT_EQ(::symlink(to, link), 0);
    ASSERT_EQ(::lchown(link, 65534, 65534), 0);
  }
  errno = 0;
  EXPECT_FALSE(dosfile::exists("file"));
  EXPECT_EQ(dosfile::attributes("file"), -1);
  EXPECT_EQ(dosfile::make_read_write("file"), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(dosfile::make_read_write_check("file"), EACCES);
  EXPECT_EQ(dosfile::append_check("file"), EACCES);
  EXPECT_EQ(dosfile::append_check("dir/new"), EACCES);
  EXPECT_EQ(dosfile::remove_check("dir/canary"), EACCES);
  EXPECT_EQ(dosfile::remove("dir/canary"), -1);
  EXPECT_NE(dosfile::refusal_note().find("/dir is a link of account nobody"), std::string::npos);
  EXPECT_EQ(read_file("outside/canary"), "canary");
  EXPECT_EQ(fs::status("outside/canary").permissions(), fs::perms::owner_read);
  // The link itself is a name in this directory like any other.
  EXPECT_EQ(dosfile::remove("file"), 0);
  EXPECT_TRUE(fs::exists("outside/canary"));
}

TEST_F(DosFileTest, InjectedFaultsHitTheNthCall) {
  const int fd = dosfile::open("f", dosfile::kReadWrite | dosfile::kCreate);
  ASSERT_GE(fd, 0);

  // Counting starts at this call, so "abcd" is written and "efgh" fails before any byte of it
  // reaches the file.
  dosfile::inject_fault(true, 2, EIO);
  EXPECT_EQ(dosfile::write(fd, "abcd", 4), 4);
  errno = 0;
  EXPECT_EQ(dosfile::write(fd, "efgh", 4), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(dosfile::write(fd, "ijkl", 4), 4);  // one fault only

  // A short write leaves the bytes it took and fails as a full disk.
  dosfile::inject_fault(true, 1, 0, 3);
  errno = 0;
  EXPECT_EQ(dosfile::write(fd, "mnop", 4), -1);
  EXPECT_EQ(errno, ENOSPC);
  // 4 + 4 + 3 bytes: "efgh" is absent and only "mno" of the last write arrived.
  EXPECT_EQ(read_file("f"), "abcdijklmno");

  char buffer[16];
  dosfile::seek(fd, 0, SEEK_SET);
  dosfile::inject_fault(false, 1, 0, 5);
  EXPECT_EQ(dosfile::read(fd, buffer, sizeof buffer), 5);
  dosfile::inject_fault(false, 1, EIO);
  dosfile::clear_faults();
  // Five of the 11 bytes were read, so 6 remain once the pending fault is cleared.
  EXPECT_EQ(dosfile::read(fd, buffer, sizeof buffer), 6);
  // An injected EINTR is reported before the loop that retries real interruptions, so the caller
  // sees it.
  dosfile::inject_fault(false, 1, EINTR);
  EXPECT_EQ(dosfile::read(fd, buffer, sizeof buffer), -1);
  dosfile::close(fd);
}

TEST_F(DosFileTest, ShortWriteInTextModeCountsFileBytes) {
  const int fd = dosfile::open("t", dosfile::kWriteOnly | dosfile::kCreate | dosfile::kText);
  dosfile::inject_fault(true, 1, 0, 3);
  // The limit of 3 applies after translation: of the six bytes "a\r\nb\r\n" the first three are
  // written, and the call fails although part of the data is in the file.
  EXPECT_EQ(dosfile::write(fd, "a\nb\n", 4), -1);
  dosfile::close(fd);
  EXPECT_EQ(read_file("t"), "a\r\n");
}

}  // namespace
