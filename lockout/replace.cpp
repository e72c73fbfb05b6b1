#include "replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "directory_lock.h"
#include "staged_files.h"
#include "structure.h"

namespace lockout {
namespace {

std::string write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    if (n == 0) return std::strerror(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return "";
}

// The permission bits, and the owner where this account may grant it, that
// a new copy of `live` takes (root rebuilding a database for the account
// vorplund runs as). Only the new file's own descriptor is changed.
void take_attributes_of(const std::string& live, int fd) {
  struct stat old{};
  if (::lstat(live.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    ::fchmod(fd, old.st_mode & 0777);
    return;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

// Writes one created file completely, forces it to disk and closes it.
std::string write_created(CreatedFile& file, const std::uint8_t* bytes, std::size_t size) {
  std::string why = write_all(file.fd, bytes, size);
  if (why.empty() && ::fsync(file.fd) != 0) why = std::strerror(errno);
  if (::close(file.fd) != 0 && why.empty()) why = std::strerror(errno);
  file.fd = -1;
  return why.empty() ? "" : file.name + ": " + why;
}

void discard(const UpdateNames& update) {
  for (const std::string* name : {&update.data, &update.index, &update.marker}) remove_name(*name);
}

// Step 1: the staged pair and the marker, complete on disk.
std::string stage(const DatabaseNames& names, const KeyedFiles& files, UpdateNames& update) {
  std::vector<CreatedFile> created;
  if (std::string why = create_update_files(names.data.live, names.index.live, update, created); !why.empty())
    return why;
  take_attributes_of(names.data.live, created[0].fd);
  take_attributes_of(names.index.live, created[1].fd);
  const std::string marker = marker_text(update);
  std::string why = write_created(created[0], files.records.data(), files.records.size());
  const std::string index_why = write_created(created[1], files.index.data(), files.index.size());
  if (why.empty()) why = index_why;
  const std::string marker_why =
      write_created(created[2], reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size());
  if (why.empty()) why = marker_why;
  if (why.empty()) why = sync_current_directory();
  if (!why.empty()) discard(update);
  return why;
}

// The live files' marks, kept so that a failure before the renames can take
// them back off.
class Marks {
 public:
  explicit Marks(const DatabaseNames& names) : names_(names) {}

  // A header too short to hold the bits (a file `repair` replaces) is one
  // that no reader can open, so it needs no mark. True in `marked` when
  // the mark was set.
  std::string mark(const FileNames& file, std::uint16_t& original, bool& marked) {
    if (!read_status_bits(file.live, file.status_offset, original)) return "";
    marked = true;
    return write_status_bits(file.live, file.status_offset,
                             static_cast<std::uint16_t>(original | kInconsistentBit));
  }

  void undo() {
    if (data_marked_) write_status_bits(names_.data.live, names_.data.status_offset, data_bits_);
    if (index_marked_) write_status_bits(names_.index.live, names_.index.status_offset, index_bits_);
  }

  std::string mark_data() { return mark(names_.data, data_bits_, data_marked_); }
  std::string mark_index() { return mark(names_.index, index_bits_, index_marked_); }

 private:
  const DatabaseNames& names_;
  std::uint16_t data_bits_ = 0, index_bits_ = 0;
  bool data_marked_ = false, index_marked_ = false;
};

// rename() moves a name, never what a link points to; a staged name that
// is no longer a regular file was replaced by someone else and is refused.
std::string move_into_place(const std::string& staged, const std::string& live) {
  if (!regular_file_exists(staged)) return staged + " is no longer the file lockout wrote";
  if (::rename(staged.c_str(), live.c_str()) != 0)
    return "cannot move " + staged + " into place: " + std::strerror(errno);
  return "";
}

// Step 4. The new files are in place whatever happens here; a marker that
// stays is a change not yet known to be over, which the next change or
// `recover` finishes (it finds both staged files gone) and the user must
// hear of.
std::string settle(const UpdateNames& update) {
  if (std::string why = remove_checked(update.marker); !why.empty())
    return "the new files are in place, but the change's marker stays: " + why +
           "; lockout recover removes it";
  return sync_current_directory();
}

}  // namespace

std::string keep_copy(const std::string& live, const Bytes& bytes, const std::string& copy_name) {
  CreatedFile file;
  if (std::string why = create_exclusive(copy_name + "-" + random_token(), file); !why.empty()) return why;
  take_attributes_of(live, file.fd);
  std::string why = write_created(file, bytes.data(), bytes.size());
  if (why.empty()) why = move_into_place(file.name, copy_name);
  if (!why.empty()) remove_name(file.name);
  return why;
}

std::string replace_database(const DatabaseNames& names, const KeyedFiles& files,
                             const StepHook& hook) {
  auto go_on = [&](ReplaceStep step) { return !hook || hook(step); };

  UpdateNames update;
  if (std::string why = stage(names, files, update); !why.empty()) return why;
  if (!go_on(ReplaceStep::kStaged)) return "";

  // A live file exists unless this is the first database in the directory.
  const bool data_live = file_exists(names.data.live);
  const bool index_live = file_exists(names.index.live);
  Marks marks(names);
  std::string why;
  if (data_live) why = marks.mark_data();
  if (why.empty() && !go_on(ReplaceStep::kDataMarked)) return "";
  if (why.empty() && index_live) why = marks.mark_index();
  if (why.empty() && !go_on(ReplaceStep::kIndexMarked)) return "";
  if (why.empty()) why = move_into_place(update.index, names.index.live);
  if (!why.empty()) {
    marks.undo();
    discard(update);
    return why;
  }
  if (!go_on(ReplaceStep::kIndexMoved)) return "";
  if (std::string moved = move_into_place(update.data, names.data.live); !moved.empty())
    return moved + "; the database stays marked inconsistent until `lockout recover` finishes";
  if (!go_on(ReplaceStep::kDataMoved)) return "";
  return settle(update);
}

namespace {

// Finishes or discards the update whose marker is genuine.
std::string finish_or_discard(const DatabaseNames& names, const UpdateNames& update, Leftover& leftover) {
  const bool data_staged = regular_file_exists(update.data);
  const bool index_staged = regular_file_exists(update.index);
  if (!data_staged && !index_staged) {  // both moved; only the marker was left
    leftover = Leftover::kFinished;
    return settle(update);
  }
  const bool data_live = file_exists(names.data.live);
  std::uint16_t bits = 0;
  const bool data_marked = data_live &&
                           read_status_bits(names.data.live, names.data.status_offset, bits) &&
                           (bits & kInconsistentBit);
  // The index moves first, so a staged index without its record file is no
  // update that got anywhere.
  if (!data_staged || (data_live && !data_marked)) {
    discard(update);
    leftover = Leftover::kDiscarded;
    return "";
  }
  const std::string& index_path = index_staged ? update.index : names.index.live;
  Bytes data, index;
  DatabaseContents contents;
  std::string why = read_file_bytes(update.data, data);
  if (why.empty()) why = read_file_bytes(index_path, index);
  if (why.empty()) why = check_structure(data, index, contents);
  if (!why.empty()) {
    if (!data_live) {  // nothing was ever in place: a create that never finished
      discard(update);
      leftover = Leftover::kDiscarded;
      return "";
    }
    return "an interrupted update cannot be finished, its new files are not sound: " + why;
  }
  if (index_staged) why = move_into_place(update.index, names.index.live);
  if (why.empty()) why = move_into_place(update.data, names.data.live);
  if (why.empty()) why = settle(update);
  if (why.empty()) leftover = Leftover::kFinished;
  return why;
}

}  // namespace

std::string recover_interrupted(const DatabaseNames& names, Leftover& leftover) {
  leftover = Leftover::kNone;
  UpdateLeftovers found;
  if (std::string why = find_update_leftovers(names.data.live, names.index.live, found); !why.empty())
    return why;
  for (const std::string& token : found.marked_tokens) {
    Leftover this_one = Leftover::kNone;
    const UpdateNames update = update_names(names.data.live, names.index.live, token);
    if (std::string why = finish_or_discard(names, update, this_one); !why.empty()) return why;
    if (leftover != Leftover::kFinished) leftover = this_one;
  }
  // Whatever else looks like an update's file never got a marker: the
  // update it belonged to stopped before its point of no return. Removing a
  // name touches nothing it may point to.
  for (const std::string& entry : found.entries) {
    if (!file_exists(entry)) continue;
    if (std::string why = remove_checked(entry); !why.empty())
      return "cannot remove what an interrupted change left: " + why;
    if (leftover == Leftover::kNone) leftover = Leftover::kDiscarded;
  }
  return "";
}

std::string interrupted_leftover(const DatabaseNames& names) {
  UpdateLeftovers found;
  if (std::string why = find_update_leftovers(names.data.live, names.index.live, found); !why.empty())
    return why;
  if (found.entries.empty()) return "";
  std::sort(found.entries.begin(), found.entries.end());
  return found.entries.front() + " is left over from an interrupted change (" +
         std::to_string(found.entries.size()) + " such file" + (found.entries.size() == 1 ? "" : "s") +
         "); lockout recover finishes the change or removes them";
}

}  // namespace lockout
