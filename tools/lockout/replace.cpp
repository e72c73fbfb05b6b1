/*
 * Swaps a new pair of data and index files in for the live pair so that a run that stops partway
 * can be settled later. The new files are first written in full under staged names, then the live
 * ones are marked inconsistent, then the index and last the data file are renamed into place.
 * Recovery judges how far a run got by which staged files remain and whether the live data file is
 * marked, then discards the leftovers or finishes the renames. It depends on that order of steps.
 */
#include "replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "directory_lock.h"
#include "structure.h"

namespace lockout {
namespace {

std::string with_reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

std::string write_all(int fd, const Bytes& image) {
  std::size_t done = 0;
  // A write may take only part of the bytes, so the loop goes on from done; a result of 0 is
  // reported as a full disk, since retrying it could loop forever.
  while (done < image.size()) {
    const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    if (n == 0) return std::strerror(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return "";
}

// The staged copy of one file, complete on disk when this returns "".
std::string write_staged(const FileNames& file, const Bytes& image) {
  struct stat old{};
  const bool replaces = ::stat(file.live.c_str(), &old) == 0;
  const int fd = ::open(file.staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return with_reason(file.staged, errno);
  if (replaces) {
    // Ownership carries over where this account may grant it (root rebuilding
    // a database for the account vorplund runs as); otherwise the new files
    // belong to whoever ran the tool, with the old permission bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    ::fchmod(fd, old.st_mode & 0777);
  }
  std::string why = write_all(fd, image);
  // The bytes must be on disk before the rename, or a crash could leave the live name on an
  // incomplete file.
  if (why.empty() && ::fsync(fd) != 0) why = std::strerror(errno);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  return why.empty() ? "" : file.staged + ": " + why;
}

void discard_staged(const DatabaseNames& names) {
  ::unlink(names.data.staged.c_str());
  ::unlink(names.index.staged.c_str());
}

// The live files' marks, kept so that a failure before the renames can take
// them back off.
class Marks {
 public:
  explicit Marks(const DatabaseNames& names) : names_(names) {}

  // Hands back the bits as they were before the mark, so undo leaves a file that was already
  // marked still marked.
  std::string mark(const FileNames& file, std::uint16_t& original) {
    if (!read_status_bits(file.live, file.status_offset, original))
      return file.live + ": cannot read its header";
    return write_status_bits(file.live, file.status_offset,
                             static_cast<std::uint16_t>(original | kInconsistentBit));
  }

  void undo() {
    if (data_marked_) write_status_bits(names_.data.live, names_.data.status_offset, data_bits_);
    if (index_marked_) write_status_bits(names_.index.live, names_.index.status_offset, index_bits_);
  }

  std::string mark_data() {
    if (std::string why = mark(names_.data, data_bits_); !why.empty()) return why;
    data_marked_ = true;
    return "";
  }

  std::string mark_index() {
    if (std::string why = mark(names_.index, index_bits_); !why.empty()) return why;
    index_marked_ = true;
    return "";
  }

 private:
  const DatabaseNames& names_;
  std::uint16_t data_bits_ = 0, index_bits_ = 0;
  bool data_marked_ = false, index_marked_ = false;
};

std::string move_into_place(const FileNames& file) {
  if (::rename(file.staged.c_str(), file.live.c_str()) != 0)
    return "cannot move " + file.staged + " into place: " + std::strerror(errno);
  return "";
}

}  // namespace

std::string replace_database(const DatabaseNames& names, const KeyedFiles& files,
                             const StepHook& hook) {
  auto go_on = [&](ReplaceStep step) { return !hook || hook(step); };

  std::string why = write_staged(names.data, files.records);
  if (why.empty()) why = write_staged(names.index, files.index);
  if (!why.empty()) {
    discard_staged(names);
    return why;
  }
  // A hook that returns false ends the run on the spot, with staged files and marks left as they
  // are and no error reported.
  if (!go_on(ReplaceStep::kStaged)) return "";

  // A live file exists unless this is the first database in the directory.
  const bool data_live = file_exists(names.data.live);
  const bool index_live = file_exists(names.index.live);
  Marks marks(names);
  if (data_live) why = marks.mark_data();
  if (why.empty() && !go_on(ReplaceStep::kDataMarked)) return "";
  if (why.empty() && index_live) why = marks.mark_index();
  if (why.empty() && !go_on(ReplaceStep::kIndexMarked)) return "";
  // The data file goes last: until it moves, its staged copy and the mark on the old live file
  // tell recovery that the update is to be finished.
  if (why.empty()) why = move_into_place(names.index);
  if (!why.empty()) {
    marks.undo();
    discard_staged(names);
    return why;
  }
  if (!go_on(ReplaceStep::kIndexMoved)) return "";
  // No undo from here: the new index is already live beside the old data, and clearing the mark
  // would pass off a mismatched pair as sound.
  if (std::string moved = move_into_place(names.data); !moved.empty())
    return moved + "; the database stays marked inconsistent until `lockout recover` finishes";
  if (!go_on(ReplaceStep::kDataMoved)) return "";
  return sync_current_directory();
}

std::string recover_interrupted(const DatabaseNames& names, Leftover& leftover) {
  leftover = Leftover::kNone;
  const bool data_staged = file_exists(names.data.staged);
  const bool index_staged = file_exists(names.index.staged);
  if (!data_staged && !index_staged) return "";

  const bool data_live = file_exists(names.data.live);
  std::uint16_t bits = 0;
  const bool data_marked = data_live &&
                           read_status_bits(names.data.live, names.data.status_offset, bits) &&
                           (bits & kInconsistentBit);
  // An unmarked live data file means the renames had not begun, and without a staged data file
  // there is nothing to finish with; either way the staged leftovers go.
  if (!data_staged || (data_live && !data_marked)) {
    discard_staged(names);
    leftover = Leftover::kDiscarded;
    return "";
  }

  // A missing staged index was either moved already or, in a first create, never written; if no
  // live index exists either, the read below fails.
  const std::string& index_path = index_staged ? names.index.staged : names.index.live;
  Bytes data, index;
  DatabaseContents contents;
  std::string why = read_file_bytes(names.data.staged, data);
  if (why.empty()) why = read_file_bytes(index_path, index);
  if (why.empty()) why = check_structure(data, index, contents);
  if (!why.empty()) {
    if (!data_live) {  // nothing was ever in place: a create that never finished
      discard_staged(names);
      leftover = Leftover::kDiscarded;
      return "";
    }
    return "an interrupted update cannot be finished, its new files are not sound: " + why;
  }
  // Same order as in replace_database, so a recovery that is itself interrupted can be run again.
  if (index_staged) why = move_into_place(names.index);
  if (why.empty()) why = move_into_place(names.data);
  if (why.empty()) why = sync_current_directory();
  if (why.empty()) leftover = Leftover::kFinished;
  return why;
}

}  // namespace lockout
