// Writes the seed corpora under the directory given (fuzz/corpus): small
// well-formed inputs in each target's format, made from the same kinds of
// fixture the tests use, so the fuzzer starts from files that reach deep
// into each step; with a second argument, also seeds made of the sample BBS
// directory's files (demo/), whose lock-out database the lock-out tool
// wrote. Run it again after changing a target's input format:
//   build-fuzz/fuzz/make_seeds fuzz/corpus demo
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs_files.h"
#include "files.h"
#include "fuzz_input.h"
#include "lockout_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string join(const std::vector<std::string>& parts, const char* separator = fuzz_support::kSeparator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += std::string(i ? separator : "") + parts[i];
  return out;
}

// An argument vector as the targets read it: texts separated by NUL bytes.
std::string nul_args(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? std::string(1, '\0') : std::string()) + texts[i];
  return out;
}

std::string le32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string le16(uint16_t value) { return le32(value).substr(0, 2); }

std::string f32(float value) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &value, 4);
  return out;
}

std::string user_file() {
  std::string deleted = vpltest::user_record("MARY ANN JONES", 10, 70000);
  deleted[vpltest::kDeletedOffset] = 1;
  return vpltest::user_record("SYSOP", 255, 1000) + vpltest::user_record("JOHN SMITH", 10, 300) +
         vpltest::user_record("Mary", 5, 65535) + deleted + vpltest::user_record("MARY ANN JONES", 10, 131070);
}

// A log as a Linux copy of the host's holds it: line feeds alone (CR LF
// now and then), a name of three words, long lines whose later pieces
// carry a marker and a keyword, and a DOS end-of-file byte at its end.
std::string host_log() {
  return "CALLER #36\n   JANE DOE called at 09:00\n" + std::string(81, 'd') + "CALLER #37\n   MARY ANN JONES called\n"
         "CALLER #37\n   MARY ANN JONES called at 10:15\r\nPRIVATE MAIL 12\n" + std::string(81, 'f') +
         "PUBLIC MESSAGE IN AREA 1\n12 MESSAGES READ\nPUBLIC MESSAGE IN AREA 4\x1A";
}

std::string callers_log() {
  return "CALLER #36\r\n   MARY JONES called at 09:00\r\nPUBLIC MESSAGE IN AREA 2\r\n"
         "CALLER #37\r\n   JOHN SMITH called at 10:15\r\n"
         "Public message in area 4\r\nPRIVATE MAIL 12\r\nNON-PUBLIC MESSAGE 3\r\n"
         "12 MESSAGES READ\r\n7X MESSAGE\r\nPARTIVE 3\r\n" +
         std::string(100, 'P') + "\r\nCALLER #38\r\n   SYSOP called\r\n";
}

void write_seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  vpltest::write_file(dir / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [SAMPLE_BBS_DIR]\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];

  const std::vector<std::vector<std::string>> option_sets = {
      {"/s", "/rpub1", "/rprv2", "/dC:\\SF\\DISPLAY"},
      {"/p", "/pr", "/nobeep", "/i5x", "/e12", "/e", "/rprv.5"},
      {"/P", "/NOBEEP", "/RPUB2.5", "/rp", "/d", "/m", "/l"},
      {"/r", "/z", "/q", "/n", "/s", "/rpub0.07", "/dDISPLAY"},
  };
  for (size_t i = 0; i < option_sets.size(); ++i)
    write_seed(root / "fuzz_options", "options" + std::to_string(i), nul_args(option_sets[i]));

  const std::vector<std::vector<std::string>> run_options = {
      {"/s", "/rpub1", "/rprv2", "/q"}, {"/m", "/pr", "/rprv1", "/q"}, {"/r", "/e4", "/rpub0.5", "/q"}, {"/q"}};
  for (size_t i = 0; i < run_options.size(); ++i)
    write_seed(root / "fuzz_callers_log", "run" + std::to_string(i),
               join({nul_args(run_options[i]), le32(37), callers_log(), user_file()}));
  write_seed(root / "fuzz_callers_log", "host_log",
             join({nul_args({"/s", "/rpub1", "/rprv2", "/q"}), le32(37), host_log(), user_file()}));
  write_seed(root / "fuzz_log_scan", "host_log", join({nul_args({"/rpub1", "/q"}), le32(37), le16(40), host_log()}));
  // The same logs carried across the scan's buffer end at a few places.
  const uint16_t shifts[] = {0, 13, 160, 300};
  for (size_t i = 0; i < run_options.size(); ++i)
    write_seed(root / "fuzz_log_scan", "scan" + std::to_string(i),
               join({nul_args(run_options[i]), le32(37), le16(shifts[i]), callers_log()}));

  // Buffers for the marker search: the marker after lines of every kind of
  // length, near 64-byte blocks and 81-byte pieces, with and without the end
  // of the file.
  const std::string long_line = std::string(170, '#') + "37\r\n";
  const std::string buffers[] = {callers_log(), long_line + "caller #37\r\n", std::string(81, 'x') + "CALLER #37\r\n",
                                 std::string(63, '\n') + "CALLER #3#37\r\nCALLER #37\r\n", "CALLER #37", host_log()};
  for (size_t i = 0; i < std::size(buffers); ++i)
    write_seed(root / "fuzz_marker_search", "buffer" + std::to_string(i),
               join({le32(37) + std::string(1, static_cast<char>(i % 2)), buffers[i]}));

  // Blocks for the tally under each kind of rule: none, "/p", "/pr /m",
  // "/r", "/l" with area 4 excluded.
  const std::string rule_sets[] = {std::string("\0\0\0", 3), std::string("\x01\0\0", 3),
                                   std::string("\xFE\x01\0", 3), std::string("\0\x0A\0", 3),
                                   std::string("\0\x0C\x01\x04\0", 5)};
  const std::string block = callers_log().substr(callers_log().find("CALLER #37"));
  for (size_t i = 0; i < std::size(rule_sets); ++i)
    write_seed(root / "fuzz_block_tally", "rules" + std::to_string(i), join({rule_sets[i], block}));
  write_seed(root / "fuzz_block_tally", "host_block", join({rule_sets[0], host_log().substr(host_log().rfind("CALLER"))}));

  const auto listed = lockout_fixture::build({"JOHN SMITH", "SYSOP"});
  write_seed(root / "fuzz_callers_log", "locked_out",
             join({nul_args({"/q", "/rpub1"}), le32(37), callers_log(), user_file(), listed.dat, listed.ndx}));
  const auto others = lockout_fixture::build({"A", "JOHN SMITHS", "John Smith", "ZED"}, 3);
  write_seed(root / "fuzz_callers_log", "not_locked_out",
             join({nul_args({"/q", "/rpub1", "/s"}), le32(37), callers_log(), user_file(), others.dat, others.ndx}));
  write_seed(root / "fuzz_callers_log", "no_user_file", join({nul_args({"/q"}), le32(12), "caller #12\r\n", ""}));

  struct UserCase {
    const char* name;
    int32_t public_count, private_count;
    float public_rate, private_rate;
    int16_t opt_i, ignore_level;
    uint8_t flags;
  };
  const UserCase user_cases[] = {
      {"JOHN SMITH", 2, 1, 1.0f, 2.0f, 0, 0, 0},  {"JOHN SMITH", 3, 0, 0.5f, 0.0f, 1, 5, 2},
      {"Mary", 7, 0, 0.07f, 0.0f, 0, 0, 1},       {"SYSOP", 10, 0, 0.049f, 0.0f, 1, 255, 3},
      {"NOBODY", 1, 1, 1.0f, 1.0f, 0, 0, 0},
  };
  int n = 0;
  for (const UserCase& c : user_cases) {
    const std::string figures = le32(static_cast<uint32_t>(c.public_count)) + le32(static_cast<uint32_t>(c.private_count)) +
                                f32(c.public_rate) + f32(c.private_rate) + le16(static_cast<uint16_t>(c.opt_i)) +
                                le16(static_cast<uint16_t>(c.ignore_level)) + std::string(1, static_cast<char>(c.flags));
    write_seed(root / "fuzz_user_file", "update" + std::to_string(n++), join({c.name, figures, user_file()}));
  }

  struct DatabaseCase {
    const char* seed;
    std::vector<std::string> names;
    int order;
    const char* search;
  };
  const DatabaseCase databases[] = {
      {"three_keys", {"JOHN SMITH", "MARY JONES", "SYSOP"}, 3, "JOHN SMITH"},
      {"empty", {}, 3, "SYSOP"},
      {"one_leaf", {"ZED", "ADAM", "eve"}, 5, "BOB"},
      {"three_levels",
       {"A1", "B2", "C3", "D4", "E5", "F6", "G7", "H8", "I9", "J10", "K11", "L12", "JOHN SMITH", "JOHN SMITH"},
       3,
       "JOHN SMITH"},
  };
  for (const DatabaseCase& c : databases) {
    const auto db = lockout_fixture::build(c.names, c.order);
    write_seed(root / "fuzz_record_base", c.seed, join({c.search, db.dat, db.ndx}));
    write_seed(root / "fuzz_lockout_files", c.seed, join({db.dat, db.ndx}));
  }
  // The name padded to its 31 bytes, then the byte that opens read-only.
  const auto listed_db = lockout_fixture::build({"JOHN SMITH", "MARY JONES", "SYSOP"}, 3);
  write_seed(root / "fuzz_record_base", "read_only",
             join({std::string("SYSOP") + std::string(26, '\0') + "\x01", listed_db.dat, listed_db.ndx}));
  if (argc == 3) {
    const fs::path demo = argv[2];
    const std::string dat = vpltest::read_file(demo / "VPLOKOUT.DAT"), ndx = vpltest::read_file(demo / "VPLOKOUT.NDX");
    write_seed(root / "fuzz_callers_log", "sample_bbs",
               join({nul_args({"/q", "/s", "/rpub1", "/rprv2", "/dDISPLAY"}), vpltest::read_file(demo / "vorplund.tmp"),
                     vpltest::read_file(demo / "callers.log"), vpltest::read_file(demo / "SFUSERS.DAT"), dat, ndx}));
    write_seed(root / "fuzz_record_base", "sample_bbs", join({"SYSOP", dat, ndx}));
    write_seed(root / "fuzz_lockout_files", "sample_bbs", join({dat, ndx}));
  }
  return 0;
}
