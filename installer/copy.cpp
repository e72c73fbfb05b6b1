// The copy of the program into the target directory.
//
// The copy is built in a fresh file beside the target, the colours are
// recorded in it, and only then is it moved over the target: a failed run
// leaves an older installed copy as it was, and never a half-written one.
#include <cerrno>
#include <sys/stat.h>

#include "colour_record.h"
#include "console.h"
#include "dosfile.h"
#include "install_app.h"
#include "refusal_line.h"
#include "staged_file.h"

namespace {

int16_t report(const std::string& path, int16_t exit_code) {
  con::cprintf("\r\n%s: Error: %s", path.c_str(), dosfile::error_text(errno));
  dosfile::say_refusal();
  return exit_code;
}

// Opens the source for reading and tells its permission bits. A directory
// of that name opens on Linux but is not a program, so it is refused here.
int open_source(const char* path, mode_t& permissions) {
  const int fd = dosfile::open(path, dosfile::kReadOnly);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    dosfile::close(fd);
    errno = error;
    return -1;
  }
  permissions = info.st_mode & 0777;
  return fd;
}

// An existing target is replaced only when it could be written to in place:
// a write-protected program stays protected. It is opened for writing to
// find out, without emptying it.
bool target_replaceable(const char* path) {
  if (!dosfile::exists(path)) return true;
  const int fd = dosfile::open(path, dosfile::kWriteOnly);
  if (fd < 0) return false;
  dosfile::close(fd);
  return true;
}

}  // namespace

// One read and one write per piece of up to a buffer's size. A failed read
// and a failed or short write end the copy: the file would be incomplete.
int16_t Install::copy_pieces() {
  for (;;) {
    const ssize_t got = dosfile::read(in_handle, buffer, sizeof buffer);
    if (got == 0) return install_exit::kInstalled;
    if (got < 0) return report(paths.source_path, install_exit::kCopyFailed);
    nread = static_cast<int32_t>(got);
    // The platform's write transfers everything or fails, a full disk
    // included (ENOSPC), so any other count is a failed write.
    if (dosfile::write(out_handle, buffer, static_cast<size_t>(nread)) != got) {
      return report(paths.target_path, install_exit::kCopyFailed);
    }
  }
}

// Records the colour pair in the copy, which is still open for writing.
int16_t Install::record_pair() {
  const ColourRecord recorded = record_colours(out_handle, buffer, sizeof buffer,
                                               static_cast<unsigned char>(screen_color),
                                               static_cast<unsigned char>(text_color));
  record_result = static_cast<int16_t>(recorded);
  switch (recorded) {
    case ColourRecord::kRecorded:
      return install_exit::kInstalled;
    case ColourRecord::kNoBlock:
      con::cprintf("\r\n%s: Error: no colour block found; not a vorplund program", paths.source_path.c_str());
      return install_exit::kNoColourBlock;
    case ColourRecord::kManyBlocks:
      con::cprintf("\r\n%s: Error: more than one colour block found", paths.source_path.c_str());
      return install_exit::kNoColourBlock;
    case ColourRecord::kIoError:
      break;
  }
  return report(paths.target_path, install_exit::kCopyFailed);
}

int16_t Install::copy_program() {
  const char* target = paths.target_path.c_str();
  mode_t permissions = 0;
  const int source_fd = open_source(paths.source_path.c_str(), permissions);
  if (source_fd < 0) return report(paths.source_path, install_exit::kSourceOpen);
  in_handle = static_cast<int16_t>(source_fd);

  StagedFile staged;
  const int staged_fd = target_replaceable(target) ? staged.create(target) : -1;
  if (staged_fd < 0) {
    report(paths.target_path, install_exit::kTargetCreate);
    dosfile::close(in_handle);
    return install_exit::kTargetCreate;
  }
  out_handle = static_cast<int16_t>(staged_fd);

  con::cprintf("\r\nWorking. . .");
  const int16_t copied = copy_pieces();
  dosfile::close(in_handle);
  if (copied != install_exit::kInstalled) return copied;
  con::cprintf(" Done!");

  if (const int16_t unrecorded = record_pair(); unrecorded != install_exit::kInstalled) return unrecorded;
  if (staged.finish(permissions) != 0) return report(paths.target_path, install_exit::kCopyFailed);
  if (staged.publish() != 0) return report(paths.target_path, install_exit::kTargetCreate);
  return install_exit::kInstalled;
}
