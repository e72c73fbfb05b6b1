// The work file: the BBS leaves the number of the caller who just logged
// off in "vorplund.tmp" (a 32-bit number, low byte first); each work file
// serves one run only, so it is removed before anything is credited.

#include <cerrno>

#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "refusal_line.h"
#include "vorplund.h"

namespace {

constexpr const char* kWorkFile = "vorplund.tmp";

// The work file is opened for reading only and never created: the open is
// also the test that it is there, so nothing can be put in its place
// between a test and the open, and a file of the host's account that the
// run may read but not write is used as it is. Only a file of the run's own
// account that it may not read gets the owner's read and write bits (as the
// DOS attribute call would give them) before a second open. A dry run
// changes no mode: it notes that the real run would, and fails here.
int open_work_file(DryRun& dry_run) {
  const int fd = dosfile::open(kWorkFile, dosfile::kReadOnly);
  if (fd >= 0 || errno != EACCES || !dosfile::refusal_note().empty()) return fd;
  if (dry_run.on) {
    dry_run.work_file_mode_change = dosfile::make_read_write_check(kWorkFile) == 0;
    errno = EACCES;
    return -1;
  }
  if (dosfile::make_read_write(kWorkFile) != 0) {
    errno = EACCES;
    return -1;
  }
  return dosfile::open(kWorkFile, dosfile::kReadOnly);
}

}  // namespace

int16_t Vorplund::Read_Tmp_File() {
  const int fd = open_work_file(dry_run);
  const int error = errno;
  if (fd < 0 && error == ENOENT && dosfile::refusal_note().empty()) {
    con::cprintf("\r\nError: %s: Finding Temporary Work File", dosfile::error_text(error));
    return exit_code::kWorkFileMissing;
  }
  con::cputs("\r\nReading Temporary Work File...");
  if (fd < 0) {
    con::cprintf("\r\nError: %s: In Opening Temporary Work File!", dosfile::error_text(error));
    dosfile::say_refusal();
    return exit_code::kWorkFileOpen;
  }
  handle = static_cast<int16_t>(fd);
  unsigned char bytes[4];
  ssize_t count = dosfile::read(fd, bytes, sizeof bytes);
  if (count < 0) {
    con::report("\r\nUnable To Read Temporary Work File: %s", dosfile::error_text(errno));
    dosfile::close(fd);
    return exit_code::kWorkFileRead;
  }
  status = static_cast<int16_t>(count);
  // A short file fills only the low bytes; the others keep their value.
  uint32_t number = static_cast<uint32_t>(caller_number);
  for (ssize_t i = 0; i < count; ++i) {
    const unsigned shift = 8u * static_cast<unsigned>(i);
    number = (number & ~(0xFFu << shift)) | (uint32_t{bytes[i]} << shift);
  }
  caller_number = static_cast<int32_t>(number);
  facts.caller_read = true;
  dosfile::close(fd);
  // A work file left behind would credit the same caller again on the next
  // run, so a run that cannot remove it credits nothing. A dry run only
  // asks whether it could.
  const int kept = dry_run.on ? dosfile::remove_check(kWorkFile) : (dosfile::remove(kWorkFile) == 0 ? 0 : errno);
  if (kept != 0) {
    con::cprintf("\r\nError: %s: Removing Temporary Work File", dosfile::error_text(kept));
    return exit_code::kWorkFileKept;
  }
  dry_run.work_file_read = dry_run.on;
  con::cputs("Done!\r\n");
  return exit_code::kDone;
}
