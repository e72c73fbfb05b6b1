// Runs nobody watches: a mistyped option never costs a credit, errors reach
// standard error when the screen goes elsewhere, every run leaves a line in
// the run log, and a setting out of its form is said.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "exit_codes.h"
#include "run_invariants.h"

namespace vpltest {
namespace {

// Runs the vorplund program as a child process in a fresh directory of BBS files and checks what
// it leaves behind: exit code, screen text, standard error, user file and run log. A test first
// lays down a good set of files for caller 12, spoils or renames what its case is about, takes a
// snapshot where nothing may change, and only then starts the program. Most runs go through
// run_captured, which keeps standard error apart from the screen so that the two can be compared.
// Text that comes back is cut into lines and tab-separated fields, and log lines are also held
// against one pattern for the whole format. In several tables the case name is also the
// instruction for how to spoil the files, so renaming a case changes what it tests.
RunResult run_captured(const BbsDir& bbs, const std::vector<std::string>& args, const EnvList& env = {}) {
  ChildSetup setup;
  setup.capture_err = true;
  setup.env = env;
  return vpltest::run(program_path("vorplund"), args, bbs.root(), setup);
}

// Only text closed by a newline counts as a line: "a\nb" gives {"a"}, and empty text gives no
// lines. The line counts checked below are therefore counts of finished lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The step start = end + 1 runs after the body, so the body still cuts from the old start up to
  // the newline, which is left out.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Unlike lines_of, this keeps what follows the last separator, even when it is empty, so n tabs
// give n + 1 fields. A log line whose message is empty still has its last field, as "".
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// Writes caller 12's files with his block, then takes from them what the
// case is named after.
void caller_12_but(BbsDir& bbs, const std::string& how, const std::string& block = "PUBLIC MESSAGE IN AREA 4\r\n") {
  // The full set of files has to be written first, since the lines below remove or overwrite parts
  // of it. A name that matches none of them, such as "credited" or "exempt", leaves the files
  // complete.
  bbs.caller_12(block);
  if (how == "no work file") std::filesystem::remove(bbs.path("vorplund.tmp"));
  // The whole user file is replaced by this one record, so a search for JOHN SMITH runs to the end
  // of the file.
  if (how == "not in the user file") bbs.write("SFUSERS.DAT", user_record("JANE DOE", 10, 5));
  // The work file still names caller 12, while the log now holds only a block for caller 11.
  if (how == "no block in the log") bbs.write("callers.log", "CALLER #11\r\n   JANE DOE called at 9:00\r\n");
  // In CP437 the tab byte is shown as ○ and byte E9 as Θ, which is how the dry run has to print
  // this name. The T after the escape is no hex digit, so the escape ends at E9.
  if (how == "a name in CP437 not in the user file")
    bbs.write("callers.log", "CALLER #12\r\n   JOHN\tSM\xE9TH called at 10:15\r\nPUBLIC MESSAGE IN AREA 4\r\n");
}

// There are two kinds of refusal, told apart by exit code: a request for help shows the usage on
// the screen with nothing on standard error, and a bad option ends with 2, one exact line on
// standard error and an empty screen.
TEST(Unattended, AMistypedOptionIsRefusedBeforeAnyFileIsTouched) {
  const std::string refused = " (vorplund --help shows the usage)\n";
  // Begins with the quote that closes the argument, so a row supplies the opening quote and the
  // argument itself: "vorplund: '/rpub=1" + rate.
  const std::string rate = "': the rate must be a decimal number such as 0.5" + refused;
  // In the row with "/d" and "DISPLAY" as separate arguments it is the detached word that is
  // refused; a bare "/d" is accepted, as the next test shows.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err;  // standard error, exactly
  } cases[] = {
      {{"/?", "/q"}, exit_code::kUsage, ""},
      {{"/h", "/rpub1"}, exit_code::kUsage, ""},
      {{"/HELP"}, exit_code::kUsage, ""},
      {{"-?"}, exit_code::kUsage, ""},
      {{"--dry-run", "/Help"}, exit_code::kUsage, ""},
      {{"-v", "/q"}, 2, "vorplund: unknown option '-v'" + refused},
      {{"help"}, 2, "vorplund: unknown option 'help'" + refused},
      {{"-rpub1", "/q"}, 2, "vorplund: unknown option '-rpub1'" + refused},
      {{"/s", "/d", "DISPLAY", "/q"}, 2, "vorplund: unknown option 'DISPLAY'" + refused},
      {{"/rpub=1", "/q"}, 2, "vorplund: '/rpub=1" + rate},
      {{"/RPUB 1", "/q"}, 2, "vorplund: '/RPUB 1" + rate},
      {{"/rpub0,5", "/q"}, 2, "vorplund: '/rpub0,5" + rate},
      {{"--dry-run", "/rprvnan"}, 2, "vorplund: '/rprvnan" + rate},
      {{"--log", "run.log", "/rprv", "/q"}, 2, "vorplund: '/rprv" + rate},
      {{"--dryrun", "/q"}, 2, "vorplund: unknown option '--dryrun'" + refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    // Taken after the setup and before the run, so that only changes made by the program can show
    // up as a difference.
    const run_invariants::Snapshot before = run_invariants::take(bbs.root());
    const RunResult r = run_captured(bbs, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(run_invariants::take(bbs.root()).files, before.files);
    if (c.exit_code == exit_code::kUsage) {
      EXPECT_TRUE(has(r.out, "Usage: VORPLUND [/DC:\\SF\\DISPLAY]")) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

// The options of the table keep their meaning: decimal rates in every
// form, and an empty "/i" or "/e" number as documented.
TEST(Unattended, EveryDocumentedFormStillRuns) {
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\nPRIVATE MESSAGE IN AREA 4\r\n");
  // One public message at .5 and one private at +1.5E0 make 2 credits, so 300 becomes 302. That
  // sum also shows that neither the empty "/i" nor the empty "/e" exempted the caller.
  const RunResult r =
      run_captured(bbs, {"/RPUB.5", "/rprv+1.5E0", "/i", "/e", "/n", "/nobeep", "/z", "/d", "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(balance_of(bbs.read("SFUSERS.DAT"), 2), 302);
}

// The expected strings are beginnings of lines, because some messages go on with text that the
// table leaves out.
TEST(Unattended, ErrorsAndWarningsAlsoGoToStandardErrorAsPlainLines) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> err;
  } cases[] = {
      {"credited", {"/rpub1", "/q"}, exit_code::kDone, {}},
      {"no work file",
       {"/rpub1", "/q"},
       exit_code::kWorkFileMissing,
       {"vorplund: Error: No such file or directory: Finding Temporary Work File"}},
      {"not in the user file",
       {"/rpub1", "/q"},
       exit_code::kCallerNotFound,
       {"vorplund: End Of File User JOHN SMITH Not Found!!"}},
      {"no block in the log",
       {"/rpub1", "/q"},
       exit_code::kCallerNotFound,
       {"vorplund: Caller #12 not found in CALLERS.LOG"}},
      {"display directory missing",
       {"/rpub1", "/s", "/dNOWHERE", "/q"},
       exit_code::kDone,
       {"vorplund: Error: No such file or directory: In Opening "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDir bbs;
    // "credited" and "display directory missing" are unknown to the helper and run on complete
    // files; the second fails only through its /dNOWHERE option, and still ends with kDone.
    caller_12_but(bbs, c.name);
    const RunResult r = run_captured(bbs, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    const std::vector<std::string> lines = lines_of(r.err);
    // Has to stop the test when it fails, because the loop below indexes c.err by the position of
    // the line.
    ASSERT_EQ(lines.size(), c.err.size()) << r.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(c.err[i], 0), 0u) << lines[i];
      // An escape byte would mean that screen control sequences had got into the plain copy.
      EXPECT_EQ(lines[i].find('\x1b'), std::string::npos) << lines[i];
      // The screen keeps the message as well.
      EXPECT_TRUE(has(r.out, lines[i].substr(std::string("vorplund: ").size()))) << r.out;
    }
  }
}

// Standard error that is the file the screen goes to already has every
// message: "2>&1" into one log holds each once.
TEST(Unattended, StandardErrorThatIsTheScreensFileGetsNoSecondCopy) {
  BbsDir bbs;
  bbs.caller_12("");
  std::filesystem::remove(bbs.path("vorplund.tmp"));
  // With sh -c, the argument after the script becomes $0, so the program's path needs no quoting
  // inside the script. exec puts the program in the shell's place, and 2>&1 makes both of its
  // outputs the same open file.
  const RunResult r = vpltest::run("/bin/sh", {"-c", "exec \"$0\" /rpub1 /q 2>&1", program_path("vorplund")}, bbs.root());
  EXPECT_EQ(r.exit_code, exit_code::kWorkFileMissing);
  const std::string message = "Finding Temporary Work File";
  // Needed before the next check: if the message were missing, find and rfind would both give npos
  // and compare equal.
  EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(message), r.out.rfind(message)) << r.out;
}

// Eleven fields: time with zone offset, directory, caller number, name, public and private counts,
// credit, balance before and after, exit code, message. A "-" stands for a fact the run did not
// get to; credit and exit code are numbers in any case. It is used with regex_match, so a line
// with an extra tab or with two records run together fails.
const std::regex kLogLine(
    "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}\t[^\t]+\t(-|[0-9]+)\t[^\t]+\t"
    "(-|[0-9]+)\t(-|[0-9]+)\t-?[0-9]+\t(-|[0-9]+)\t(-|[0-9]+)\t[0-9]+\t[^\t]*");

// For "credited", one public message at 1 and one private at 2 give 3, and 300 becomes 303. For
// "exempt", /i20 matches the caller's security level 20: the messages are still counted, but the
// credit is 0 and the balance stays at 300.
TEST(Unattended, TheRunLogHasOneLinePerRunWithItsFacts) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> fields;  // after the time and the directory
  } cases[] = {
      {"credited", {"/rpub1", "/rprv2", "/q"}, {"12", "JOHN SMITH", "1", "1", "3", "300", "303", "0", ""}},
      {"exempt", {"/rpub1", "/i20", "/q"}, {"12", "JOHN SMITH", "1", "1", "0", "300", "300", "0", ""}},
      {"no work file",
       {"/rpub1", "/q"},
       {"-", "-", "-", "-", "0", "-", "-", "201", "Error: No such file or directory: Finding Temporary Work File"}},
      {"not in the user file",
       {"/rpub1", "/q"},
       {"12", "JOHN SMITH", "1", "1", "0", "-", "-", "216", "End Of File User JOHN SMITH Not Found!!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDir bbs;
    caller_12_but(bbs, c.name, "PUBLIC MESSAGE IN AREA 4\r\nPRIVATE MESSAGE IN AREA 4\r\n");
    // The log options go in front of the case's own, so the table holds only what differs between
    // cases.
    std::vector<std::string> args = {"--log", bbs.path("runs.log")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_captured(bbs, args);
    const std::vector<std::string> lines = lines_of(bbs.read("runs.log"));
    ASSERT_EQ(lines.size(), 1u) << bbs.read("runs.log");
    EXPECT_TRUE(std::regex_match(lines[0], kLogLine)) << lines[0];
    std::vector<std::string> fields = fields_of(lines[0]);
    // Guards the fixed indexes used below.
    ASSERT_EQ(fields.size(), 11u) << lines[0];
    // The log holds the resolved path of the directory, so the expected one is made canonical too.
    EXPECT_EQ(fields[1], std::filesystem::canonical(bbs.root()).string());
    // Time and directory differ from run to run and cannot stand in the table. Dropping them
    // shifts the indexes by two: the exit code, field 9 of the line, is now fields[7].
    fields.erase(fields.begin(), fields.begin() + 2);
    EXPECT_EQ(fields, c.fields) << lines[0];
    // Ties the logged code to the one the process really ended with, which the table does not
    // check by itself.
    EXPECT_EQ(fields[7], std::to_string(r.exit_code));
  }
}

// A log that cannot be written is a warning; the run's code stays, and a
// dry run writes no line.
TEST(Unattended, ARunLogThatCannotBeWrittenIsAWarningOnly) {
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  // A directory under the log's name makes opening it for writing fail even for root, whom
  // permission bits would not stop.
  bbs.mkdir("runs.log");
  const RunResult r = run_captured(bbs, {"--log", "runs.log", "/rpub1", "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
  EXPECT_TRUE(has(r.err, "vorplund: Warning: Is a directory: Opening The Run Log ")) << r.err;
  // The credit is stored despite the warning: 300 + 1.
  EXPECT_EQ(balance_of(bbs.read("SFUSERS.DAT"), 2), 301);

  // A second directory is needed because runs.log already exists in the first one, as a directory.
  BbsDir dry;
  dry.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  EXPECT_EQ(run_captured(dry, {"--dry-run", "--log", "runs.log", "/rpub1", "/q"}).exit_code, exit_code::kDone);
  EXPECT_FALSE(dry.exists("runs.log"));
}

// Eight nodes, fifty runs each, all at once into one log: every line whole,
// one per run.
TEST(Unattended, RunsOnEightNodesAtOnceLeaveWholeLines) {
  constexpr int kNodes = 8;
  constexpr int kRounds = 50;
  BbsDir shared;
  const std::string log = shared.path("runs.log");
  std::vector<BbsDir> nodes(kNodes);
  for (BbsDir& node : nodes) node.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Started> started;
    for (BbsDir& node : nodes) {
      // A run deletes its work file, so each round has to supply a new one. The user file is left
      // as it is, and a node's balance climbs by 1 per round, from 301 after the first to 350
      // after the fiftieth.
      node.write("vorplund.tmp", work_file(12));
      ChildSetup setup;
      started.push_back(start(program_path("vorplund"), {"--log", log, "/rpub1", "/q"}, node.root(), setup));
    }
    // All the runs of a round end before the next round begins, so no two runs share a node's
    // directory; what overlaps is the writing to the common log.
    for (const Started& child : started) ASSERT_EQ(finish(child).exit_code, exit_code::kDone);
  }
  const std::vector<std::string> lines = lines_of(shared.read("runs.log"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kNodes * kRounds));
  // Keyed by the directory field, with the balances after the run (field 8) as a set, in which
  // repeated values fall together.
  std::map<std::string, std::set<std::string>> balances_by_node;
  for (const std::string& line : lines) {
    ASSERT_TRUE(std::regex_match(line, kLogLine)) << line;
    const std::vector<std::string> fields = fields_of(line);
    balances_by_node[fields[1]].insert(fields[8]);
  }
  ASSERT_EQ(balances_by_node.size(), static_cast<std::size_t>(kNodes));
  // Fifty different balances for a node mean that each of its runs left its own line. The total of
  // 400 alone would not show a line logged twice in place of another.
  for (const auto& [node, balances] : balances_by_node) EXPECT_EQ(balances.size(), static_cast<std::size_t>(kRounds)) << node;
}

// The summary of a dry run: files by the names they have on disk, and for
// a run that would fail, its code and messages, not a caller or credits it
// never got to.
TEST(Unattended, ADryRunSaysWhatTheRealRunWouldFindAndWhereItWouldFail) {
  // How far a run would get decides which lines are there. With no block in the log, only the work
  // file's caller number is known; with the caller missing from the user file, name and message
  // counts are known, but no credits or balance.
  const struct {
    std::string name;
    std::vector<std::string> present;  // lines the summary holds
    std::vector<std::string> absent;   // beginnings of lines it must not hold
  } cases[] = {
      {"upper-case names",
       {"  Work file:    VORPLUND.TMP names caller #12; the real run deletes it",
        "  Caller:       JOHN SMITH, user 2, security level 20", "  Messages:     1 public, 0 private",
        "  Credits:      1 (public 1, private 0)",
        "  Balance:      300 before, 301 after (SFUSERS.DAT record 2 would be written)",
        "  Exit code:    0, as the real run's"},
       {}},
      {"lower-case user file",
       {"  Balance:      300 before, 301 after (sfusers.dat record 2 would be written)"},
       {}},
      {"no work file",
       {"  Exit code:    201, as the real run's: it would end there, crediting nothing (Error: No such file or "
        "directory: Finding Temporary Work File)"},
       {"  Work file:", "  Caller:", "  Messages:", "  Credits:", "  Balance:"}},
      {"no block in the log",
       {"  Work file:    vorplund.tmp names caller #12; the real run deletes it",
        "  Exit code:    216, as the real run's: it would end there, crediting nothing (Caller #12 not found in "
        "CALLERS.LOG)"},
       {"  Caller:", "  Messages:", "  Credits:", "  Balance:"}},
      {"not in the user file",
       {"  Caller:       JOHN SMITH", "  Messages:     1 public, 0 private",
        "  Exit code:    216, as the real run's: it would end there, crediting nothing (End Of File User JOHN SMITH "
        "Not Found!!)"},
       {"  Credits:", "  Balance:"}},
      {"a name in CP437 not in the user file",
       {"  Caller:       JOHN○SMΘTH",
        "  Exit code:    216, as the real run's: it would end there, crediting nothing (End Of File User JOHN○SMΘTH "
        "Not Found!!)"},
       {"  Credits:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDir bbs;
    caller_12_but(bbs, c.name);
    // The helper does not know this name or the lower-case one, so the files are complete and only
    // their names change.
    if (c.name == "upper-case names") {
      std::filesystem::rename(bbs.path("vorplund.tmp"), bbs.path("VORPLUND.TMP"));
      std::filesystem::rename(bbs.path("callers.log"), bbs.path("CALLERS.LOG"));
    }
    if (c.name == "lower-case user file") std::filesystem::rename(bbs.path("SFUSERS.DAT"), bbs.path("sfusers.dat"));
    // Has to come after the renames, or they would count as changes made by the dry run.
    const run_invariants::Snapshot before = run_invariants::take(bbs.root());
    const RunResult r = run_captured(bbs, {"--dry-run", "/rpub1", "/q"});
    EXPECT_EQ(run_invariants::take(bbs.root()).files, before.files);
    const std::vector<std::string> lines = lines_of(r.out);
    // Looking lines up in a set compares them whole, spaces included, but leaves their order
    // unchecked.
    const std::set<std::string> shown(lines.begin(), lines.end());
    for (const std::string& line : c.present) EXPECT_TRUE(shown.count(line)) << line << "\n" << r.out;
    // rfind with position 0 can match only at the start of a line, so the same word further along
    // does no harm.
    for (const std::string& start : c.absent)
      for (const std::string& line : lines) EXPECT_NE(line.rfind(start, 0), 0u) << line;
  }
}

// The demo installed beside the program is copied before a run, never run
// in: a run there is refused and changes nothing; a dry run and a copy run.
TEST(Unattended, TheInstalledDemoIsNeverChangedInPlace) {
  TempDir prefix;
  make_dir(prefix.file("bin"));
  // The program is started from this copy, so that bin and share/vorplund/demo stand under one
  // prefix as in an installation.
  const std::string program = prefix.file("bin/vorplund");
  std::filesystem::copy_file(program_path("vorplund"), program);
  const std::string demo = prefix.file("share/vorplund/demo");
  std::filesystem::create_directories(demo);
  write_run_files(demo, 12, caller_12_log("PUBLIC MESSAGE IN AREA 4\r\n"), user_record("JOHN SMITH", 20, 300));
  // Serves both the refused run and the dry run; the comparison comes after the two of them.
  const run_invariants::Snapshot before = run_invariants::take(demo);
  ChildSetup setup;
  setup.capture_err = true;
  const RunResult refused = vpltest::run(program, {"/rpub1", "/q"}, demo, setup);
  EXPECT_EQ(refused.exit_code, 2);
  // The message names the resolved path, hence canonical here as well.
  EXPECT_TRUE(has(refused.err, "vorplund: " + std::filesystem::canonical(demo).string() +
                                   " is the installed demo, which a run would change; copy it first")) << refused.err;
  EXPECT_EQ(vpltest::run(program, {"--dry-run", "/rpub1", "/q"}, demo, setup).exit_code, exit_code::kDone);
  EXPECT_EQ(run_invariants::take(demo).files, before.files);

  const std::string copy = prefix.file("copy");
  // Without the recursive option this copies just the files directly inside the demo. The same
  // files are accepted at the new place, so the refusal depends on where the directory is and not
  // on what it holds.
  std::filesystem::copy(demo, copy);
  EXPECT_EQ(vpltest::run(program, {"/rpub1", "/q"}, copy, setup).exit_code, exit_code::kDone);
}

// A node directory's link to a file its BBS directory lacks: the run ends
// with the open's code and says where the link leads.
TEST(Unattended, ALinkToNothingIsSaid) {
  const struct {
    std::string name;
    int exit_code;
  } cases[] = {
      {"VPLOKOUT.DAT", exit_code::kLockOutOpen},
      {"callers.log", exit_code::kCallersLogOpen},
      {"SFUSERS.DAT", exit_code::kUserFileOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    // A relative link target is resolved from the directory that holds the link, so this one leads
    // to the parent of the BBS directory, where no file of that name may exist.
    bbs.replace_with_link(c.name, "../" + c.name);
    const RunResult r = run_captured(bbs, {"/rpub1", "/q"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_TRUE(has(r.err, "vorplund: " + c.name + " is a link to ../" + c.name + ", which does not exist\n")) << r.err;
  }
}

// The values sit at the edges of the form: fractions are taken, 3601 is one past the upper limit,
// -1 lies below zero, and "5 s" has text after the number. With both settings bad there are two
// warnings, the one for VORPLUND_LOCK_WAIT first.
TEST(Unattended, AWaitSettingOutOfItsFormIsSaidAndTheDefaultUsed) {
  const struct {
    EnvList env;
    std::string err;
  } cases[] = {
      {{{"VORPLUND_LOCK_WAIT", "2.5"}, {"VORPLUND_LOCKOUT_WAIT", "0.25"}}, ""},
      {{{"VORPLUND_LOCK_WAIT", "abc"}},
       "vorplund: Warning: VORPLUND_LOCK_WAIT=abc is not a number of seconds from 0 to 3600; waiting the default 30 s\n"},
      {{{"VORPLUND_LOCKOUT_WAIT", "3601"}},
       "vorplund: Warning: VORPLUND_LOCKOUT_WAIT=3601 is not a number of seconds from 0 to 3600; waiting the default "
       "10 s\n"},
      {{{"VORPLUND_LOCK_WAIT", "-1"}, {"VORPLUND_LOCKOUT_WAIT", "5 s"}},
       "vorplund: Warning: VORPLUND_LOCK_WAIT=-1 is not a number of seconds from 0 to 3600; waiting the default 30 s\n"
       "vorplund: Warning: VORPLUND_LOCKOUT_WAIT=5 s is not a number of seconds from 0 to 3600; waiting the default "
       "10 s\n"},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    const RunResult r = run_captured(bbs, {"/rpub1", "/q"}, c.env);
    EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
    // Compared exactly and not searched, so the row with two good settings also proves that no
    // warning is printed for them.
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace vpltest
