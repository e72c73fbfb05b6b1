// The lockout tool end to end: round trips through every command, the
// files' bytes against hand-computed layouts, refusals, verify on damaged
// files, recovery after an interrupted update.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "bbs.h"
#include "exit_codes.h"
#include "runner.h"

namespace lockout_test {
namespace {

std::string joined_lines(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

// 10,000 lines of names as a shared ban list might hold them: mixed letter
// case, blanks, bytes above 127, lengths up to 31, some names twice, CR LF
// and LF line ends and a few empty lines.
std::string name_list(std::set<std::string>& names) {
  static const char* const kFirst[] = {"JOHN", "Mary", "al", "BETTY", "Zo\xEB", "o'neil"};
  static const char* const kLast[] = {"SMITH", "Jones", "van der Berg", "X", "\xC9LAN"};
  std::string text;
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 10000; ++i) {
    std::string name = std::string(kFirst[next() % 6]) + " " + kLast[next() % 5] + " " +
                       std::to_string(next() % 4000);
    if (i % 97 == 0) name = std::string(31, static_cast<char>('A' + i % 26));
    name.resize(std::min<std::size_t>(name.size(), 31));
    names.insert(name);
    text += name + (i % 2 ? "\r\n" : "\n");
    if (i % 1000 == 0) text += "\n";
  }
  return text;
}

struct FileId {
  ino_t inode;
  std::string bytes;
  bool operator==(const FileId&) const = default;
};

FileId id_of(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return {st.st_ino, vpltest::read_file(path)};
}

TEST(LockoutTool, RoundTripOfTenThousandNames) {
  vpltest::TempDir dir, elsewhere;
  const auto tool = [&](std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"-C", dir.path()});
    return lockout(elsewhere.path(), args, input);
  };
  std::set<std::string> names;
  vpltest::write_file(elsewhere.file("list.txt"), name_list(names));

  ASSERT_EQ(tool({"create"}).exit_code, 0);
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT")).size(), 20u);
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.NDX")).size(), 30u);
  RunResult r = tool({"import", "list.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "lockout: imported " + std::to_string(names.size()) + " names from " + elsewhere.file("list.txt") +
                       "; " + std::to_string(10000 - names.size()) + " names were given again within the list\n");
  EXPECT_EQ(tool({"list"}).out, joined_lines(names));

  const std::string listed = *names.begin(), gone = *names.rbegin();
  r = tool({"add", "JOHN SMITH", "John Smith", listed});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "lockout: \"" + listed + "\" is already listed\n");
  names.insert({"JOHN SMITH", "John Smith"});
  r = tool({"remove", gone, "NOT THERE"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "lockout: \"NOT THERE\" is not listed\n");
  names.erase(gone);
  EXPECT_EQ(tool({"list"}).out, joined_lines(names));

  EXPECT_EQ(tool({"check", "JOHN SMITH"}).exit_code, 0);
  EXPECT_EQ(tool({"check", "john smith"}).exit_code, 1);
  EXPECT_EQ(tool({"check", gone}).exit_code, 1);
  r = tool({"verify"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("lockout: sound: " + std::to_string(names.size()) + " names are listed", 0), 0u) << r.out;

  // Adding a listed name leaves both files exactly as they were.
  const FileId data = id_of(dir.file("VPLOKOUT.DAT")), index = id_of(dir.file("VPLOKOUT.NDX"));
  EXPECT_EQ(tool({"add", "JOHN SMITH"}).exit_code, 0);
  EXPECT_EQ(id_of(dir.file("VPLOKOUT.DAT")), data);
  EXPECT_EQ(id_of(dir.file("VPLOKOUT.NDX")), index);

  // vorplund reads what the tool wrote.
  write_bbs(dir.path(), "JOHN SMITH");
  EXPECT_EQ(run(vpltest::program_path("vorplund"), kRunArgs, dir.path()).exit_code, exit_code::kLockedOut);
  write_bbs(dir.path(), "JOHN SMITHS");
  EXPECT_EQ(run(vpltest::program_path("vorplund"), kRunArgs, dir.path()).exit_code, exit_code::kDone);
}

std::string u16(unsigned v) { return vpltest::bytes({int(v & 0xFF), int(v >> 8)}); }
std::string u32(unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); }
std::string name31(const std::string& name) { return name + std::string(31 - name.size(), '\0'); }
std::string key(const std::string& name, unsigned position) { return name31(name) + u32(position); }

// Record file: header (free list, record size, status, first and last
// record, count), then per record its next and previous record and the name.
std::string record_file(const std::vector<std::string>& names) {
  const unsigned n = static_cast<unsigned>(names.size());
  std::string out = u32(0) + u16(31) + u16(0) + u32(n ? 1 : 0) + u32(n) + u32(n);
  for (unsigned p = 1; p <= n; ++p) out += u32(p == n ? 0 : p + 1) + u32(p - 1) + name31(names[p - 1]);
  return out;
}

// An order-3 node: 92 bytes, two key slots of 35 bytes, three child slots.
std::string node(unsigned left, unsigned right, const std::vector<std::string>& keys,
                 const std::vector<unsigned>& children = {}) {
  std::string out = u32(left) + u32(right) + u16(static_cast<unsigned>(keys.size()));
  for (const std::string& k : keys) out += k;
  out += std::string(70 - 35 * keys.size(), '\0');
  for (unsigned c : children) out += u32(c);
  return out + std::string(12 - 4 * children.size(), '\0');
}

std::string index_header(unsigned root, unsigned first, unsigned last, unsigned count, unsigned height) {
  return u32(0) + u16(3) + u16(35) + u16(0) + u32(root) + u32(first) + u32(last) + u32(count) + u32(height);
}

TEST(LockoutTool, FilesFollowTheFormatsByteForByte) {
  vpltest::TempDir dir;
  ASSERT_EQ(lockout(dir.path(), {"create", "--order", "3"}).exit_code, 0);
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.NDX")), index_header(0, 0, 0, 0, 0));
  ASSERT_EQ(lockout(dir.path(), {"add", "ALAN", "BETTY", "CAROL"}).exit_code, 0);
  // Leaves {ALAN} and {BETTY, CAROL} at 30 and 122, the root {BETTY} at 214.
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT")), record_file({"ALAN", "BETTY", "CAROL"}));
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.NDX")),
            index_header(3, 1, 2, 3, 2) + node(0, 2, {key("ALAN", 1)}) +
                node(1, 0, {key("BETTY", 2), key("CAROL", 3)}) + node(0, 0, {key("BETTY", 2)}, {1, 2}));

  ASSERT_EQ(lockout(dir.path(), {"remove", "BETTY"}).exit_code, 0);
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT")), record_file({"ALAN", "CAROL"}));
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.NDX")),
            index_header(1, 1, 1, 2, 1) + node(0, 0, {key("ALAN", 1), key("CAROL", 2)}));

  // The name that opens the second leaf, found only through the step to
  // the right neighbour, by the tool and by vorplund.
  ASSERT_EQ(lockout(dir.path(), {"add", "BETTY"}).exit_code, 0);
  EXPECT_EQ(lockout(dir.path(), {"check", "BETTY"}).exit_code, 0);
  write_bbs(dir.path(), "BETTY");
  EXPECT_EQ(run(vpltest::program_path("vorplund"), kRunArgs, dir.path()).exit_code, exit_code::kLockedOut);
}

TEST(LockoutTool, RefusalsChangeNothing) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    const char* message;
  } cases[] = {
      {{"add", "OK", std::string(32, 'X')}, "", "name is 32 bytes long; at most 31 fit"},
      {{"add", ""}, "", "an empty name cannot be listed"},
      {{"check", std::string(40, 'X')}, "", "name is 40 bytes long"},
      {{"import", "-"}, std::string("GOOD\r\n\r\nZ\0Z\r\n", 13),
       "standard input:3: a name cannot hold a zero byte; nothing was imported"},
      {{"import", "missing.txt"}, "", "missing.txt: No such file or directory"},
      {{"create"}, "", "VPLOKOUT.DAT already exists; nothing was changed"},
      {{"list", "extra"}, "", "usage: lockout list"},
      {{"create", "--order", "2"}, "", "an index order is 3 to 1681"},
      {{"frobnicate"}, "", "unknown command frobnicate"},
      {{"-C", "no/such/dir", "list"}, "", "no/such/dir: No such file or directory"},
  };
  vpltest::TempDir dir;
  ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
  ASSERT_EQ(lockout(dir.path(), {"add", "KEPT"}).exit_code, 0);
  const std::string data = vpltest::read_file(dir.file("VPLOKOUT.DAT"));
  for (const auto& c : cases) {
    const RunResult r = lockout(dir.path(), c.args, c.input);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT")), data) << c.message;
  }
  vpltest::TempDir empty;
  const RunResult r = lockout(empty.path(), {"list"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "lockout: no lock-out database here (VPLOKOUT.DAT is missing); lockout create makes one\n");
}

// A run as root ignores permission bits, so these runs take the nobody
// account: the files and the directory are readable, not writable.
TEST(LockoutTool, CommandsThatOnlyReadNeedNoWriteAccess) {
  vpltest::TempDir dir;
  ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
  ASSERT_EQ(lockout(dir.path(), {"add", "JOHN SMITH"}).exit_code, 0);
  for (const char* f : {"VPLOKOUT.DAT", "VPLOKOUT.NDX"}) ::chmod(dir.file(f).c_str(), 0444);
  ::chmod(dir.path().c_str(), 0555);
  const auto as_reader = [&](const std::vector<std::string>& args) {
    return run(vpltest::program_path("lockout"), args, dir.path(), "", true);
  };
  EXPECT_EQ(as_reader({"check", "JOHN SMITH"}).exit_code, 0);
  EXPECT_EQ(as_reader({"list"}).out, "JOHN SMITH\n");
  EXPECT_EQ(as_reader({"verify"}).exit_code, 0);
  const RunResult add = as_reader({"add", "ALAN"});
  EXPECT_EQ(add.exit_code, 2);
  EXPECT_NE(add.err.find("Permission denied"), std::string::npos) << add.err;
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(lockout(dir.path(), {"list"}).out, "JOHN SMITH\n");
}

TEST(LockoutTool, ImportsStandardInputAndFindsFilesInAnyLetterCase) {
  vpltest::TempDir dir;
  ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
  // A database copied from a DOS machine may be spelled in lower case.
  std::rename(dir.file("VPLOKOUT.DAT").c_str(), dir.file("vplokout.dat").c_str());
  std::rename(dir.file("VPLOKOUT.NDX").c_str(), dir.file("vplokout.ndx").c_str());
  ASSERT_EQ(lockout(dir.path(), {"import", "-"}, "b\r\n\r\nA\nc").exit_code, 0);
  EXPECT_EQ(lockout(dir.path(), {"list"}).out, "A\nb\nc\n");
  // A name listed before and a name the list repeats are counted apart.
  EXPECT_EQ(lockout(dir.path(), {"import", "-"}, "A\nd\nd\n").out,
            "lockout: imported 1 name from standard input; 1 name was already listed; 1 name was given again within "
            "the list\n");
  EXPECT_FALSE(vpltest::file_exists(dir.file("VPLOKOUT.DAT")));
  EXPECT_FALSE(vpltest::file_exists(dir.file("VPLOKOUT.NDX")));
}

TEST(LockoutTool, VerifyReportsTheFaultOfADamagedIndex) {
  const struct {
    std::size_t at;  // byte of VPLOKOUT.NDX, in the three-name order-3 tree
    int value;
    const char* fault;
  } cases[] = {
      {8, 1, "VPLOKOUT.NDX: the file is marked inconsistent"},
      {26, 3, "block 1 is a leaf at depth 2, but the tree's height is 3."},
      {214 + 84, 3, "block 3 is reached twice in the tree."},
      {122 + 10 + 35 + 31, 9, "key 3 \"CAROL\" names record 9, past the end of VPLOKOUT.DAT (3 records)."},
      {122 + 8, 0, "block 2 holds 0 keys; a node holds 1 to 2."},
      // Bytes after a name's zero byte show, as the record's name does.
      {122 + 10 + 6, 'X', "key 2 \"BETTY\\x00X\" names record 2, which holds the name \"BETTY\"."},
  };
  for (const auto& c : cases) {
    vpltest::TempDir dir;
    ASSERT_EQ(lockout(dir.path(), {"create", "--order", "3"}).exit_code, 0);
    ASSERT_EQ(lockout(dir.path(), {"add", "ALAN", "BETTY", "CAROL"}).exit_code, 0);
    std::string index = vpltest::read_file(dir.file("VPLOKOUT.NDX"));
    index[c.at] = static_cast<char>(c.value);
    vpltest::write_file(dir.file("VPLOKOUT.NDX"), index);
    const RunResult r = lockout(dir.path(), {"verify"});
    EXPECT_EQ(r.exit_code, 1) << c.fault;
    EXPECT_EQ(r.out.rfind("lockout: fault: VPLOKOUT.", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(c.fault), std::string::npos) << r.out;
    // A damaged database is not rewritten either.
    EXPECT_EQ(lockout(dir.path(), {"add", "DORIS"}).exit_code, 2);
    EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.NDX")), index);
  }
}

// Damage beyond what the tree's shape and order say, made to the three-name
// order-3 database: verify names the record or block of each.
TEST(LockoutTool, VerifyFindsWhatTheStructureCheckLetsPass) {
  const std::string ghost = u32(0) + u32(3) + name31("GHOST");
  const struct {
    std::function<void(std::string& dat, std::string& ndx)> damage;
    const char* fault;
  } cases[] = {
      {[&](std::string& dat, std::string&) { dat += ghost; },
       "VPLOKOUT.DAT: record 4 \"GHOST\" is in no key of the index, so no caller can match it."},
      {[&](std::string& dat, std::string&) {
         dat += u32(0) + ghost.substr(4);
         dat.replace(0, 4, u32(4));
       },
       "VPLOKOUT.DAT: record 4 is free but holds bytes after its link."},
      {[](std::string&, std::string& ndx) { ndx += std::string(92, '\0'); },
       "VPLOKOUT.NDX: block 4 is neither a node of the tree nor on the free-block list."},
      {[](std::string& dat, std::string&) { dat[6] = 4; },
       "VPLOKOUT.DAT: the header's status bits 0x0004 hold flags no reader defines."},
      {[](std::string&, std::string& ndx) { ndx[9] = 1; },
       "VPLOKOUT.NDX: the header's status bits 0x0100 hold flags no reader defines."},
      // Leaf 1 holds one key; its child slot 2 lies after the two key slots.
      {[](std::string&, std::string& ndx) { ndx[30 + 10 + 70 + 8] = 5; },
       "VPLOKOUT.NDX: block 1 is a leaf with child slot 2 in use."},
      // Slots past the ones in use are zero: leaf 1's key slot 2, the root's
      // child slot 2 (30 + 2 blocks of 92, then 10 + 2 keys and 2 children).
      {[](std::string&, std::string& ndx) { ndx[30 + 10 + 35 + 3] = 'X'; },
       "VPLOKOUT.NDX: block 1 has key slot 2 past the keys in use (1), and it is not zero."},
      {[](std::string&, std::string& ndx) { ndx[30 + 2 * 92 + 10 + 70 + 8] = 1; },
       "VPLOKOUT.NDX: block 3 has child slot 2 past the children in use (2), and it is not zero."},
  };
  for (const auto& c : cases) {
    vpltest::TempDir dir;
    ASSERT_EQ(lockout(dir.path(), {"create", "--order", "3"}).exit_code, 0);
    ASSERT_EQ(lockout(dir.path(), {"add", "ALAN", "BETTY", "CAROL"}).exit_code, 0);
    std::string dat = vpltest::read_file(dir.file("VPLOKOUT.DAT")), ndx = vpltest::read_file(dir.file("VPLOKOUT.NDX"));
    c.damage(dat, ndx);
    vpltest::write_file(dir.file("VPLOKOUT.DAT"), dat);
    vpltest::write_file(dir.file("VPLOKOUT.NDX"), ndx);
    const RunResult r = lockout(dir.path(), {"verify"});
    EXPECT_EQ(r.exit_code, 1) << c.fault;
    EXPECT_EQ(r.out, std::string("lockout: fault: ") + c.fault + "\n");
  }
}

// Damage that leaves a database that nothing else can use; repair keeps
// every name still readable in either file and the old pair beside it.
TEST(LockoutTool, RepairRebuildsFromWhatIsStillReadable) {
  const struct {
    const char* what;
    std::function<void(const vpltest::TempDir&)> damage;
    const char* report;
  } cases[] = {
      {"index cut short", [](auto& d) { vpltest::write_file(d.file("VPLOKOUT.NDX"), vpltest::read_file(d.file("VPLOKOUT.NDX")).substr(0, 100)); },
       "kept 3 names, dropped 0"},
      {"index missing", [](auto& d) { std::remove(d.file("VPLOKOUT.NDX").c_str()); }, "kept 3 names, dropped 0"},
      // Record 2's name becomes "BE", then bytes: no caller's name. The
      // index still lists BETTY.
      {"a record damaged",
       [](auto& d) {
         std::string dat = vpltest::read_file(d.file("VPLOKOUT.DAT"));
         dat[20 + 39 + 8 + 2] = '\0';
         vpltest::write_file(d.file("VPLOKOUT.DAT"), dat);
       },
       "kept 3 names (1 of them from the index alone), dropped 1"},
      {"record file header cut short",
       [](auto& d) { vpltest::write_file(d.file("VPLOKOUT.DAT"), vpltest::read_file(d.file("VPLOKOUT.DAT")).substr(0, 10)); },
       "kept 3 names (3 of them from the index alone), dropped 0"},
      {"marked inconsistent, nothing to recover",
       [](auto& d) {
         std::string dat = vpltest::read_file(d.file("VPLOKOUT.DAT"));
         dat[6] = 1;
         vpltest::write_file(d.file("VPLOKOUT.DAT"), dat);
         const RunResult r = lockout(d.path(), {"recover"});
         EXPECT_EQ(r.exit_code, 2);
         EXPECT_NE(r.err.find("lockout repair rebuilds it"), std::string::npos) << r.err;
       },
       "kept 3 names, dropped 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vpltest::TempDir dir;
    ASSERT_EQ(lockout(dir.path(), {"create", "--order", "3"}).exit_code, 0);
    ASSERT_EQ(lockout(dir.path(), {"add", "ALAN", "BETTY", "CAROL"}).exit_code, 0);
    c.damage(dir);
    const std::string dat = vpltest::read_file(dir.file("VPLOKOUT.DAT")), ndx = vpltest::read_file(dir.file("VPLOKOUT.NDX"));
    const bool had_index = vpltest::file_exists(dir.file("VPLOKOUT.NDX"));
    const RunResult r = lockout(dir.path(), {"repair"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string("lockout: repaired: ") + c.report +
                         "; the old files are VPLOKOUT.DAT.bak and VPLOKOUT.NDX.bak\n");
    EXPECT_EQ(lockout(dir.path(), {"verify"}).exit_code, 0);
    EXPECT_EQ(lockout(dir.path(), {"list"}).out, "ALAN\nBETTY\nCAROL\n");
    EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT.bak")), dat);
    EXPECT_EQ(vpltest::file_exists(dir.file("VPLOKOUT.NDX.bak")), had_index);
    EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.NDX.bak")), ndx);
  }
}

// check asks as vorplund asks, and says which call of the record base gave
// no answer: the open (a file missing) or the search (a record past the
// end of a file cut short).
TEST(LockoutTool, CheckNamesTheCallThatGaveNoAnswer) {
  const struct {
    const char* file;
    std::size_t keep;  // bytes of `file` left; 0 removes it
    std::string err;
  } cases[] = {
      {"VPLOKOUT.NDX", 0, "lockout: the record base cannot open the database: No such file or directory\n"},
      {"VPLOKOUT.DAT", 60, "lockout: searching \"BETTY\" failed: a block or header lies past the end of a file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    vpltest::TempDir dir;
    ASSERT_EQ(lockout(dir.path(), {"create", "--order", "3"}).exit_code, 0);
    ASSERT_EQ(lockout(dir.path(), {"import", "-"}, "ALAN\nBETTY\nCAROL\nDORIS\nEDGAR\n").exit_code, 0);
    if (c.keep == 0) std::filesystem::remove(dir.file(c.file));
    else std::filesystem::resize_file(dir.file(c.file), c.keep);
    const RunResult r = lockout(dir.path(), {"check", "BETTY"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, c.err);
  }
}

// What a crash after the point of no return leaves: the new files staged,
// the live record file marked inconsistent.
TEST(LockoutTool, RecoverFinishesAnInterruptedUpdate) {
  vpltest::TempDir dir, next;
  for (const auto* d : {&dir, &next}) ASSERT_EQ(lockout(d->path(), {"create"}).exit_code, 0);
  ASSERT_EQ(lockout(dir.path(), {"add", "OLD"}).exit_code, 0);
  ASSERT_EQ(lockout(next.path(), {"add", "NEW"}).exit_code, 0);
  // The staged pair and the marker that names them.
  const std::string token = "Tk0123456789";
  for (const char* f : {"VPLOKOUT.DAT", "VPLOKOUT.NDX"})
    vpltest::write_file(dir.file(std::string(f) + ".new-" + token), vpltest::read_file(next.file(f)));
  vpltest::write_file(dir.file("VPLOKOUT.DAT.upd-" + token),
                      "lockout update\nVPLOKOUT.DAT.new-" + token + "\nVPLOKOUT.NDX.new-" + token + "\n");
  std::string data = vpltest::read_file(dir.file("VPLOKOUT.DAT"));
  data[6] = 1;
  vpltest::write_file(dir.file("VPLOKOUT.DAT"), data);

  RunResult r = lockout(dir.path(), {"check", "OLD"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("marked inconsistent"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("lockout recover finishes it"), std::string::npos) << r.err;
  r = lockout(dir.path(), {"recover"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "lockout: finished an update that was interrupted\n");
  EXPECT_EQ(lockout(dir.path(), {"list"}).out, "NEW\n");
  EXPECT_FALSE(vpltest::file_exists(dir.file("VPLOKOUT.DAT.new-" + token)));
  EXPECT_FALSE(vpltest::file_exists(dir.file("VPLOKOUT.DAT.upd-" + token)));
  EXPECT_EQ(lockout(dir.path(), {"recover"}).out, "lockout: no interrupted update to finish\n");
}

// A database file that is a link (a node directory's): the commands that
// only read follow it as vorplund's check does, under the link rule; the
// changing ones refuse it and name the directory to run them in.
TEST(LockoutTool, LiveFilesThatAreLinksAreReadThroughButNeverChanged) {
  for (const char* linked : {"VPLOKOUT.DAT", "VPLOKOUT.NDX"}) {
    SCOPED_TRACE(linked);
    vpltest::TempDir dir, outside;
    ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
    ASSERT_EQ(lockout(dir.path(), {"add", "KEPT"}).exit_code, 0);
    const std::string target = outside.file(linked);
    ASSERT_EQ(std::rename(dir.file(linked).c_str(), target.c_str()), 0);
    std::filesystem::create_symlink(target, dir.file(linked));
    const std::string before = vpltest::read_file(target);
    EXPECT_EQ(lockout(dir.path(), {"list"}).out, "KEPT\n");
    EXPECT_EQ(lockout(dir.path(), {"check", "KEPT"}).exit_code, 0);
    EXPECT_EQ(lockout(dir.path(), {"verify"}).exit_code, 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"add", "NEW"}, {"recover"}, {"repair"}}) {
      const RunResult r = lockout(dir.path(), args);
      EXPECT_EQ(r.exit_code, 2) << args[0];
      EXPECT_EQ(r.err, "lockout: " + std::string(linked) +
                           " is a symbolic link; lockout changes no database through a link: run it in the "
                           "directory the link points to (lockout -C " +
                           std::filesystem::canonical(outside.path()).string() + ")\n");
    }
    EXPECT_EQ(vpltest::read_file(target), before);
    EXPECT_FALSE(vpltest::file_exists(outside.file("VPLOKOUT.LCK"))) << "refused after creating its lock there";
    // A link to nothing is said as such.
    std::filesystem::remove(dir.file(linked));
    std::filesystem::create_symlink("../GONE", dir.file(linked));
    EXPECT_EQ(lockout(dir.path(), {"check", "KEPT"}).err,
              "lockout: " + std::string(linked) + " is a link to ../GONE, which does not exist\n");
    // Another account's link is not followed, as vorplund follows none.
    if (::geteuid() == 0) {
      std::filesystem::remove(dir.file(linked));
      std::filesystem::create_symlink(target, dir.file(linked));
      ASSERT_EQ(::lchown(dir.file(linked).c_str(), vpltest::kNobody, vpltest::kNobody), 0);
      const RunResult r = lockout(dir.path(), {"check", "KEPT"});
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_TRUE(r.err.find("is a link of account nobody") != std::string::npos) << r.err;
    }
  }
}

// Another account that may write the database directory plants symbolic
// links, as fast as it can, at every name the tool might create there:
// the old fixed names, the backups of repair, and every name it sees
// appear. Whatever the tool run as root then does, the files the links
// point to stay as they were.
void plant_links_until(const std::string& dir, const std::string& target, const std::string& stop) {
  if (!vpltest::become_nobody()) ::_exit(1);
  static const char* const kGuesses[] = {"VPLOKOUT.DAT.new", "VPLOKOUT.NDX.new", "VPLOKOUT.DAT.bak", "VPLOKOUT.NDX.bak"};
  for (int round = 0; round < 200000 && ::access(stop.c_str(), F_OK) != 0; ++round) {
    for (const char* guess : kGuesses) ::symlink(target.c_str(), (dir + "/" + guess).c_str());
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) continue;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name == "VPLOKOUT.DAT" || name == "VPLOKOUT.NDX") continue;
      const std::string path = dir + "/" + name;
      struct stat st{};
      if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
      ::unlink(path.c_str());
      ::symlink(target.c_str(), path.c_str());
    }
    ::closedir(listing);
  }
  ::_exit(0);
}

TEST(LockoutTool, PlantedLinksAreNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the other account";
  vpltest::TempDir dir, outside, control;
  ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(control.path().c_str(), 0755), 0);
  const std::string target = outside.file("secret"), stop = control.file("stop");
  vpltest::write_file(target, "root's own file");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);

  const pid_t planter = ::fork();
  ASSERT_GE(planter, 0);
  if (planter == 0) plant_links_until(dir.path(), target, stop);
  // A change whose new files were swapped under it fails (the other
  // account can always stop changes in a directory it may write); it must
  // fail as trouble, never as a crash.
  std::set<int> codes;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "NAME " + std::to_string(i % 5);
    codes.insert(lockout(dir.path(), {i % 2 ? "remove" : "add", name}).exit_code);
    codes.insert(lockout(dir.path(), {i % 4 == 3 ? "repair" : "recover"}).exit_code);
  }
  vpltest::write_file(stop, "");
  ::waitpid(planter, nullptr, 0);

  struct stat st{};
  ASSERT_EQ(::lstat(target.c_str(), &st), 0);
  EXPECT_EQ(vpltest::read_file(target), "root's own file");
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  codes.erase(0);
  codes.erase(2);
  EXPECT_EQ(codes, std::set<int>{});
}

// The tool run through the shell, for redirections and limits.
RunResult lockout_in_shell(const std::string& dir, const std::string& script) {
  return run("/bin/sh", {"-c", script, vpltest::program_path("lockout")}, dir);
}

TEST(LockoutTool, OutputThatCannotBeWrittenIsTrouble) {
  vpltest::TempDir dir;
  ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
  ASSERT_EQ(lockout(dir.path(), {"add", "JOHN SMITH", "ANN"}).exit_code, 0);
  for (const char* command : {"list", "verify", "check ANN", "--help", "--version"}) {
    SCOPED_TRACE(command);
    const RunResult r = lockout_in_shell(dir.path(), std::string("exec \"$0\" ") + command + " >/dev/full");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "lockout: standard output: No space left on device\n");
  }
}

TEST(LockoutTool, AListWithoutLineEndsIsRefusedAtOnce) {
  vpltest::TempDir dir;
  ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
  const RunResult r = lockout_in_shell(dir.path(), "exec timeout 20 \"$0\" import /dev/zero");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "lockout: /dev/zero:1: line is longer than 4096 bytes; is this a list of names?; nothing was imported\n");
}

// A file-size limit below what the new files need: the write fails and is
// trouble like any other, the database stays as it was and no staged file
// is left behind (a run killed by SIGXFSZ left all three).
TEST(LockoutTool, AFileSizeLimitIsTroubleAndLeavesNothing) {
  vpltest::TempDir dir;
  ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
  std::string list;
  for (int i = 0; i < 3000; ++i) list += "NAME " + std::to_string(i) + "\n";
  vpltest::write_file(dir.file("big.txt"), list);
  const std::string data = vpltest::read_file(dir.file("VPLOKOUT.DAT"));
  const RunResult r = lockout_in_shell(dir.path(), "ulimit -f 20; exec \"$0\" import big.txt");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("imported"), std::string::npos) << "no count of names that were not imported: " << r.out;
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT")), data);
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    entries.insert(entry.path().filename().string());
  EXPECT_EQ(entries, (std::set<std::string>{"VPLOKOUT.DAT", "VPLOKOUT.LCK", "VPLOKOUT.NDX", "big.txt"}));
}

// A list too large for the memory the tool may have. A sanitizer's build
// cannot start under an address-space limit at all; the probe sees that.
TEST(LockoutTool, RunningOutOfMemoryIsTroubleNotAnAbort) {
  vpltest::TempDir dir;
  const std::string limit = "ulimit -v 60000; exec \"$0\" ";
  if (lockout_in_shell(dir.path(), limit + "list").exit_code != 2)
    GTEST_SKIP() << "this build of lockout cannot run under an address-space limit";
  ASSERT_EQ(lockout(dir.path(), {"create"}).exit_code, 0);
  std::string list;
  for (int i = 0; i < 1000000; ++i) list += "NAME " + std::to_string(i) + "\n";
  vpltest::write_file(dir.file("big.txt"), list);
  const std::string data = vpltest::read_file(dir.file("VPLOKOUT.DAT"));
  const RunResult r = lockout_in_shell(dir.path(), limit + "import big.txt");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "lockout: out of memory; nothing was changed\n");
  EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT")), data);
}

}  // namespace
}  // namespace lockout_test
