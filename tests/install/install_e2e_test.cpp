// The built `vorplund-install` run in a scratch BBS set-up: exit codes, the file it
// leaves, and the colours recorded in an installed `vorplund`.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install_app.h"
#include "install_fixture.h"
#include "support.h"

namespace fs = std::filesystem;
using vpltest::file_exists;
using vpltest::kColourSignature;
using vpltest::program_image;
using vpltest::read_file;
using vpltest::RunResult;
using vpltest::write_file;

namespace {

// Gives each test its own scratch directory with an empty `bbs` in it as the install target. A
// test puts program files there with write_program, calls install with the keystrokes a user would
// type, then checks the exit code, the printed text and the files left behind. Whatever is not
// under test stays outside `bbs`, so checks of that directory's contents see the installer's work
// alone.
class InstallRun : public ::testing::Test {
 protected:
  void SetUp() override { vpltest::make_dir(dir_.file("bbs")); }

  // Runs install in the scratch directory with `keys` as its standard input,
  // after the shell commands `before` (a limit, say).
  RunResult install(const std::vector<std::string>& args, const std::string& keys,
                    const vpltest::EnvList& env = {}, const std::string& before = "",
                    const std::string& program = vpltest::program_path("vorplund-install")) {
    write_file(dir_.file("keys"), keys);
    // The shell takes `program` as $0 and the appended arguments as "$@", so no argument is split
    // or expanded again. `before` runs in the same shell, and a limit set there carries over
    // through exec, which also makes the exit code the installer's own.
    std::vector<std::string> shell_args = {"-c", before + "exec \"$0\" \"$@\" <keys", program};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return vpltest::run("/bin/sh", shell_args, dir_.path(), env);
  }

  void write_program(const std::string& name, const std::string& image, fs::perms perms = fs::perms(0755)) {
    write_file(dir_.file(name), image);
    // The mode is set after the write because the umask would trim the mode of a newly created
    // file, and one test compares permissions exactly.
    fs::permissions(dir_.file(name), perms);
  }

  vpltest::TempDir dir_;
};

TEST_F(InstallRun, UsageWithFewerThanTwoArguments) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"vorplund"}}) {
    const RunResult r = install(args, "");
    EXPECT_EQ(r.exit_code, install_exit::kUsage);
    // rfind with position 0 matches at the very start only, so the banner must be the first thing
    // printed.
    EXPECT_EQ(r.out.rfind("INSTALL 1.0", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nUsage: INSTALL prg d:\\path [/Q]"), std::string::npos);
  }
}

TEST_F(InstallRun, InstallsWithColoursLengthAndPermissions) {
  // The colour block starts at 70000 and its two colour bytes lie 16 and 17 bytes in, hence 70016
  // and 70017 below.
  const std::string image = program_image(100000, 70000);
  // 0751 differs from the usual 0755, so the check passes only if the source's mode was carried
  // over.
  write_program("vorplund", image, fs::perms(0751));
  // The older copy is longer than the new program; overwriting it without cutting it short would
  // leave a tail of 'o' bytes.
  write_file(dir_.file("bbs/vorplund"), std::string(200000, 'o'));

  const RunResult r = install({"vorplund", "bbs"}, "1\r14\rn\r");
  ASSERT_EQ(r.exit_code, install_exit::kInstalled) << r.out;
  std::string expected = image;
  expected[70016] = 1;
  expected[70017] = 14;
  EXPECT_EQ(read_file(dir_.file("bbs/vorplund")), expected);
  EXPECT_EQ(fs::status(dir_.file("bbs/vorplund")).permissions(), fs::perms(0751));
  // The colours go into the installed copy only; the source keeps its bytes.
  EXPECT_EQ(read_file(dir_.file("vorplund")), image);
  EXPECT_NE(r.out.find("\nVORPLUND is now ready for use.\nPrint manual? Y/n: No"), std::string::npos);
  EXPECT_NE(r.out.find("\nThank you for using this program."), std::string::npos);
}

TEST_F(InstallRun, ProgramFoundAlongPath) {
  vpltest::make_dir(dir_.file("tools"));
  write_program("tools/vorplund", program_image(500, 0));
  // The program lies only in `tools`, so PATH has to lead to it. The final "n" has no Enter after
  // it: end of input completes the answer.
  const RunResult r = install({"vorplund", "bbs", "/Q"}, "2\r3\rn", {{"PATH", dir_.file("tools") + ":/bin:/usr/bin"}});
  ASSERT_EQ(r.exit_code, install_exit::kInstalled) << r.out;
  EXPECT_EQ(read_file(dir_.file("bbs/vorplund")).substr(16, 2), "\x02\x03");
  EXPECT_EQ(r.out.find("Thank you"), std::string::npos);
}

TEST_F(InstallRun, FailuresEndWithTheirCodes) {
  write_program("vorplund", program_image(500, 0));
  write_program("plain", "a text file, no colour block in it\n");
  write_file(dir_.file("bbs/plain"), "older installed copy");
  const vpltest::InstallFailure cases[] = {
      {{"nothere", "bbs"}, install_exit::kSourceOpen, "nothere: Error: No such file or directory"},
      {{"vorplund", "missing/"}, install_exit::kTargetCreate, "missing/: Error: Not a directory"},
      {{"plain", "bbs"}, install_exit::kNoColourBlock, "plain: Error: no colour block found; not a vorplund program"},
      {{"vorplund", std::string(80, 'd')}, install_exit::kPathTooLong, "\nError: path too long: " + std::string(80, 'd')},
  };
  for (const vpltest::InstallFailure& c : cases) {
    SCOPED_TRACE(c.code);
    // Every case gets a full set of answers, so none can fail merely for lack of input.
    const RunResult r = install(c.args, "1\r2\rn\r");
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  // The failed install left the older copy, and nothing beside it.
  EXPECT_EQ(read_file(dir_.file("bbs/plain")), "older installed copy");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.file("bbs"))) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"plain"});
}

// A file-size limit makes the copy fail with its code instead of killing
// the run, and the unfinished copy is removed; end of input at a colour
// prompt installs nothing.
TEST_F(InstallRun, FailedRunsLeaveTheTargetEmpty) {
  write_program("vorplund", program_image(100000, 70000));
  struct Case {
    const char* name;
    std::string before;
    std::string keys;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"file-size limit", "ulimit -f 20; ", "1\r2\rn\r", install_exit::kCopyFailed, "bbs\\vorplund: Error: File too large"},
      {"no keys", "", "", install_exit::kNoAnswer, "\nError: no color given (end of input); nothing installed"},
      {"Enter at both prompts, then no keys", "", "\r\r", install_exit::kNoAnswer, "cannot be read; choose another."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Standard error to a file of its own: the failure is there too.
    const RunResult r = install({"vorplund", "bbs"}, c.keys, {}, "exec 2>err.log; " + c.before);
    EXPECT_EQ(r.exit_code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    const std::string err = read_file(dir_.file("err.log"));
    const std::string prefix = "vorplund-install: ";
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
    EXPECT_NE(r.out.find(err.substr(prefix.size())), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(dir_.file("bbs")));
  }
}

// An installed package prints the manual from its own doc directory, found
// from where the installer itself lies.
TEST_F(InstallRun, PrintsManualOfInstalledPackage) {
  vpltest::make_dir(dir_.file("usr"));
  vpltest::make_dir(dir_.file("usr/bin"));
  fs::create_directories(dir_.file("usr/share/doc/vorplund"));
  fs::copy_file(vpltest::program_path("vorplund-install"), dir_.file("usr/bin/vorplund-install"));
  write_file(dir_.file("usr/share/doc/vorplund/VORPLUND.doc"), "the manual");
  write_program("lp", "#!/bin/sh\ncat >lp.log\n");
  write_program("vorplund", program_image(500, 0));
  write_file(dir_.file("letter.doc"), "not a manual");

  const RunResult r = install({"vorplund", "bbs", "/q"}, "1\r2\ry", {{"PATH", dir_.path() + ":/bin:/usr/bin"}}, "",
                              dir_.file("usr/bin/vorplund-install"));
  ASSERT_EQ(r.exit_code, install_exit::kInstalled) << r.out;
  EXPECT_EQ(read_file(dir_.file("lp.log")), "the manual") << r.out;
}

// "Print manual? Yes" that printed nothing says so, and why; the
// installation stands.
TEST_F(InstallRun, SaysWhenTheManualWasNotPrinted) {
  write_program("vorplund", program_image(500, 0));
  write_file(dir_.file("VORPLUND.doc"), "the manual");
  const vpltest::EnvList only_here = {{"PATH", dir_.path()}};
  RunResult r = install({"vorplund", "bbs", "/q"}, "1\r2\ry", only_here);
  ASSERT_EQ(r.exit_code, install_exit::kInstalled) << r.out;
  EXPECT_NE(r.out.find("\nNothing printed: no print spooler (lp) on PATH; print "), std::string::npos) << r.out;

  write_program("lp", "#!/bin/sh\nexit 3\n");
  r = install({"vorplund", "bbs", "/q"}, "1\r2\ry", only_here);
  ASSERT_EQ(r.exit_code, install_exit::kInstalled) << r.out;
  EXPECT_NE(r.out.find("\nNothing printed: lp ended with 3; print "), std::string::npos) << r.out;
}

// The real program: its colour block takes the pair, the rest is untouched.
TEST_F(InstallRun, RecordsColoursInBuiltVorplund) {
  const std::string built = vpltest::program_path("vorplund");
  if (!file_exists(built)) GTEST_SKIP() << "vorplund is not built";
  const std::string source = read_file(built);
  const std::size_t block = source.find(kColourSignature);
  ASSERT_NE(block, std::string::npos);
  // A second signature would leave it unclear which block the installer should change, and `block`
  // is the base of all the offsets below.
  ASSERT_EQ(source.find(kColourSignature, block + 1), std::string::npos);

  // Installed from a copy in the scratch directory, so that a deep build
  // directory cannot exceed the installer's path length.
  fs::copy_file(built, dir_.file("vorplund"));
  const RunResult r = install({"vorplund", "bbs"}, "1\r14\rn\r");
  ASSERT_EQ(r.exit_code, install_exit::kInstalled) << r.out;
  const std::string installed = read_file(dir_.file("bbs/vorplund"));
  // Equal sizes also keep the substr calls below within range.
  ASSERT_EQ(installed.size(), source.size());
  // Colour 14 is stored as the single byte 0x0E, not as digits. The next two checks compare
  // everything before block + 16 and from block + 18 on, so only these two bytes may differ.
  EXPECT_EQ(installed.substr(block + 16, 2), "\x01\x0E");
  EXPECT_EQ(installed.substr(0, block + 16), source.substr(0, block + 16));
  EXPECT_EQ(installed.substr(block + 18), source.substr(block + 18));
  EXPECT_EQ(read_file(built), source);
  EXPECT_EQ(fs::status(dir_.file("bbs/vorplund")).permissions(), fs::status(built).permissions());
}

}  // namespace
