// Moving a new database into place: what a reader can see at every moment
// of the switch, and what a crash at each step leaves after recovery.
#include "replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "database.h"
#include "staged_files.h"
#include "structure.h"
#include "support.h"

namespace lockout {
namespace {

DatabaseNames names_in(const vpltest::TempDir& dir) {
  return {{dir.file("VPLOKOUT.DAT"), kDataStatusOffset}, {dir.file("VPLOKOUT.NDX"), kIndexStatusOffset}};
}

// Every name in the directory but the live pair: what an update left.
std::vector<std::string> leftovers_in(const vpltest::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "VPLOKOUT.DAT" && name != "VPLOKOUT.NDX") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

KeyedFiles files_of(const std::vector<std::string>& names) {
  Database database(3);
  std::vector<NameKey> keys;
  for (const std::string& name : names) keys.push_back(name_key(name));
  database.add(keys);
  KeyedFiles files;
  EXPECT_EQ(database.build(files), "");
  return files;
}

std::vector<std::string> listed(const Bytes& data, const Bytes& index, std::string& fault) {
  DatabaseContents contents;
  fault = check_structure(data, index, contents);
  std::vector<std::string> names;
  for (const IndexEntry& entry : contents.entries) names.push_back(key_name(entry.name.data()));
  return names;
}

Bytes bytes_of(int fd) {
  Bytes bytes(1 << 16);
  const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

const std::vector<std::string> kOld = {"ALAN", "BETTY", "CAROL", "DORIS"};
const std::vector<std::string> kNew = {"ALAN", "CAROL", "DORIS", "EDGAR", "FRANK"};

void install(const DatabaseNames& names, const std::vector<std::string>& listed_names) {
  const KeyedFiles files = files_of(listed_names);
  vpltest::write_file(names.data.live, std::string(files.records.begin(), files.records.end()));
  vpltest::write_file(names.index.live, std::string(files.index.begin(), files.index.end()));
}

// A reader opens the record file at one moment, the index at the same or a
// later one, and locks (re-reading both headers, then searching) at the
// same or a later one still. Moment 0 is before the switch, moment k after
// its k-th step. Whatever the three moments, the reader sees the old names,
// the new ones, or a file marked inconsistent.
TEST(ReplaceDatabase, AReaderSeesTheOldPairTheNewPairOrAMarkedFile) {
  vpltest::TempDir dir;
  const DatabaseNames names = names_in(dir);
  install(names, kOld);

  struct Reader {
    int open_data, open_index, lock;
    int data_fd = -1, index_fd = -1;
  };
  std::vector<Reader> readers;
  constexpr int kMoments = 6;
  for (int a = 0; a < kMoments; ++a)
    for (int b = a; b < kMoments; ++b)
      for (int c = b; c < kMoments; ++c) readers.push_back({a, b, c});

  int refused = 0, saw_old = 0, saw_new = 0;
  auto moment = [&](int now) {
    for (Reader& r : readers) {
      if (r.open_data == now) r.data_fd = ::open(names.data.live.c_str(), O_RDONLY);
      if (r.open_index == now) r.index_fd = ::open(names.index.live.c_str(), O_RDONLY);
      if (r.lock != now) continue;
      std::string fault;
      const auto seen = listed(bytes_of(r.data_fd), bytes_of(r.index_fd), fault);
      if (!fault.empty()) {
        EXPECT_NE(fault.find("marked inconsistent"), std::string::npos)
            << "opened at " << r.open_data << "/" << r.open_index << ", locked at " << now << ": "
            << fault;
        ++refused;
      } else if (seen == kOld) {
        ++saw_old;
      } else {
        EXPECT_EQ(seen, kNew) << "opened at " << r.open_data << "/" << r.open_index;
        ++saw_new;
      }
      ::close(r.data_fd);
      ::close(r.index_fd);
    }
  };
  moment(0);
  int step = 0;
  ASSERT_EQ(replace_database(names, files_of(kNew), [&](ReplaceStep) {
              moment(++step);
              return true;
            }),
            "");
  EXPECT_EQ(step, 5);
  EXPECT_GT(refused, 0);
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0);
  EXPECT_EQ(leftovers_in(dir), std::vector<std::string>{});
}

TEST(ReplaceDatabase, ACrashAtAnyStepRecoversToTheOldOrTheNewDatabase) {
  const struct {
    ReplaceStep crash;
    Leftover leftover;
    const std::vector<std::string>& after;
  } cases[] = {
      {ReplaceStep::kStaged, Leftover::kDiscarded, kOld},
      {ReplaceStep::kDataMarked, Leftover::kFinished, kNew},
      {ReplaceStep::kIndexMarked, Leftover::kFinished, kNew},
      {ReplaceStep::kIndexMoved, Leftover::kFinished, kNew},
      {ReplaceStep::kDataMoved, Leftover::kFinished, kNew},  // only the marker was left
  };
  for (const auto& c : cases) {
    vpltest::TempDir dir;
    const DatabaseNames names = names_in(dir);
    install(names, kOld);
    ASSERT_EQ(replace_database(names, files_of(kNew), [&](ReplaceStep s) { return s != c.crash; }), "");
    Leftover leftover;
    ASSERT_EQ(recover_interrupted(names, leftover), "");
    EXPECT_EQ(leftover, c.leftover);
    Bytes data, index;
    ASSERT_EQ(read_database(names, data, index), "");
    std::string fault;
    EXPECT_EQ(listed(data, index, fault), c.after);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(leftovers_in(dir), std::vector<std::string>{});
  }
}

TEST(ReplaceDatabase, AFirstDatabaseCutShortIsFinishedOrDiscarded) {
  for (const ReplaceStep crash : {ReplaceStep::kStaged, ReplaceStep::kIndexMoved}) {
    vpltest::TempDir dir;
    const DatabaseNames names = names_in(dir);
    ASSERT_EQ(replace_database(names, files_of(kNew), [&](ReplaceStep s) { return s != crash; }), "");
    Leftover leftover;
    ASSERT_EQ(recover_interrupted(names, leftover), "");
    EXPECT_EQ(leftover, Leftover::kFinished);
    EXPECT_TRUE(file_exists(names.data.live));
  }
  // Staged files without their marker, with nothing in place, go.
  vpltest::TempDir dir;
  const DatabaseNames names = names_in(dir);
  vpltest::write_file(dir.file("VPLOKOUT.DAT.new-AAAAAAAAAAAA"), "partial");
  Leftover leftover;
  ASSERT_EQ(recover_interrupted(names, leftover), "");
  EXPECT_EQ(leftover, Leftover::kDiscarded);
  EXPECT_EQ(leftovers_in(dir), std::vector<std::string>{});
  EXPECT_FALSE(file_exists(names.data.live));
}

// The old database in place, and a file outside its directory that planted
// links point at: it must keep its `text`.
struct PlantedTarget {
  explicit PlantedTarget(const std::string& text) {
    install(names, kOld);
    vpltest::write_file(target, text);
  }
  vpltest::TempDir dir, outside;
  const DatabaseNames names = names_in(dir);
  const std::string target = outside.file("target");
};

// Names another account planted where an update's files would be: links to
// a file outside, a forged marker, names that merely look alike. Recovery
// follows none of them, moves none into place and writes nothing.
TEST(ReplaceDatabase, RecoveryFollowsNoPlantedLink) {
  const PlantedTarget planted("not a database");
  const auto& [dir, outside, names, target] = planted;
  const std::string token = "Zz0123456789";
  const UpdateNames update = update_names(names.data.live, names.index.live, token);
  std::filesystem::create_symlink(target, update.data);
  std::filesystem::create_symlink(target, update.index);
  vpltest::write_file(update.marker, marker_text(update));
  std::filesystem::create_symlink(target, dir.file("VPLOKOUT.DAT.upd-BBBBBBBBBBBB"));
  vpltest::write_file(dir.file("VPLOKOUT.DAT.new"), "an old fixed name");
  Leftover leftover;
  ASSERT_EQ(recover_interrupted(names, leftover), "");
  EXPECT_EQ(vpltest::read_file(target), "not a database");
  EXPECT_EQ(leftovers_in(dir), std::vector<std::string>{"VPLOKOUT.DAT.new"}) << "only look-alikes stay";
  Bytes data, index;
  ASSERT_EQ(read_database(names, data, index), "");
  std::string fault;
  EXPECT_EQ(listed(data, index, fault), kOld);
}

// The copies that repair writes before it names them .bak, and the staged
// files of a change that never wrote its marker: recovery removes every
// name of the exact patterns (a link as a name, its target untouched) and
// nothing else, and verify's finding names them until then.
TEST(ReplaceDatabase, RecoveryRemovesEveryLeftoverOfTheExactPatterns) {
  const PlantedTarget planted("kept");
  const auto& [dir, outside, names, target] = planted;
  for (const char* name : {"VPLOKOUT.DAT.bak-AAAAAAAAAAAA", "VPLOKOUT.NDX.bak-Bb0123456789",
                           "VPLOKOUT.NDX.new-CCCCCCCCCCCC", "VPLOKOUT.DAT.upd-DDDDDDDDDDDD"})
    vpltest::write_file(dir.file(name), "left over");
  std::filesystem::create_symlink(target, dir.file("VPLOKOUT.DAT.bak-EEEEEEEEEEEE"));
  const std::vector<std::string> look_alikes = {"VPLOKOUT.DAT.bak", "VPLOKOUT.DAT.bak-AAAAAAAAAAA",
                                                "VPLOKOUT.DAT.bak-AAAAAAAAAAA!", "VPLOKOUT.DAT.bak-AAAAAAAAAAAAA",
                                                "VPLOKOUT.LST.bak-AAAAAAAAAAAA"};
  for (const std::string& name : look_alikes) vpltest::write_file(dir.file(name), "not ours");
  EXPECT_EQ(interrupted_leftover(names),
            dir.file("VPLOKOUT.DAT.bak-AAAAAAAAAAAA") +
                " is left over from an interrupted change (5 such files); lockout recover finishes the change "
                "or removes them");
  Leftover leftover;
  ASSERT_EQ(recover_interrupted(names, leftover), "");
  EXPECT_EQ(leftover, Leftover::kDiscarded);
  EXPECT_EQ(leftovers_in(dir), look_alikes);
  EXPECT_EQ(vpltest::read_file(target), "kept");
  EXPECT_EQ(interrupted_leftover(names), "");
}

// A marker that cannot be removed once the new files are in place fails
// the change, naming the marker; the next recovery removes it.
TEST(ReplaceDatabase, AMarkerThatStaysFailsTheChangeUntilRecovered) {
  vpltest::TempDir dir;
  const DatabaseNames names = names_in(dir);
  install(names, kOld);
  std::string marker;
  // unlink refuses a directory, whoever runs the test: it stands in for a
  // removal that fails.
  const StepHook marker_in_the_way = [&](ReplaceStep step) {
    if (step != ReplaceStep::kDataMoved) return true;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("VPLOKOUT.DAT.upd-")) marker = entry.path().string();
    std::filesystem::rename(marker, marker + ".aside");
    std::filesystem::create_directories(marker + "/in-the-way");
    return true;
  };
  const std::string why = replace_database(names, files_of(kNew), marker_in_the_way);
  ASSERT_FALSE(marker.empty());
  EXPECT_NE(why.find(marker), std::string::npos) << why;
  std::filesystem::remove_all(marker);
  std::filesystem::rename(marker + ".aside", marker);
  Leftover leftover;
  ASSERT_EQ(recover_interrupted(names, leftover), "");
  EXPECT_EQ(leftover, Leftover::kFinished);
  EXPECT_EQ(leftovers_in(dir), std::vector<std::string>{});
  Bytes data, index;
  ASSERT_EQ(read_database(names, data, index), "");
  std::string fault;
  EXPECT_EQ(listed(data, index, fault), kNew);
}

TEST(ReplaceDatabase, NewFilesKeepThePermissionsOfTheOldOnes) {
  vpltest::TempDir dir;
  const DatabaseNames names = names_in(dir);
  install(names, kOld);
  ASSERT_EQ(::chmod(names.data.live.c_str(), 0640), 0);
  ASSERT_EQ(::chmod(names.index.live.c_str(), 0604), 0);
  ASSERT_EQ(replace_database(names, files_of(kNew)), "");
  struct stat st{};
  ASSERT_EQ(::stat(names.data.live.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(names.index.live.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

// A live file with a second name (a hard link another account planted in
// its place could point anywhere) is not written to: the update stops
// before its point of no return and the old database stays.
TEST(ReplaceDatabase, ALiveFileWithASecondNameIsNotMarked) {
  vpltest::TempDir dir;
  const DatabaseNames names = names_in(dir);
  install(names, kOld);
  ASSERT_EQ(::link(names.index.live.c_str(), dir.file("second").c_str()), 0);
  const std::string index_before = vpltest::read_file(names.index.live);
  const std::string why = replace_database(names, files_of(kNew));
  EXPECT_NE(why.find("more than one name"), std::string::npos) << why;
  EXPECT_EQ(vpltest::read_file(names.index.live), index_before);
  Bytes data, index;
  ASSERT_EQ(read_database(names, data, index), "");
  std::string fault;
  EXPECT_EQ(listed(data, index, fault), kOld);
  EXPECT_EQ(fault, "");
  EXPECT_EQ(leftovers_in(dir), std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace lockout
