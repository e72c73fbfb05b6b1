// The work file: the BBS leaves the number of the caller who just logged
// off in "vorplund.tmp" (a 32-bit number, low byte first); each work file
// serves one run only, so it is removed before anything is credited.

#include <cerrno>

#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "vorplund.h"

namespace {

// Making the file writable clears a read-only attribute so that it can be
// deleted below; it is also the test that the file is there. A file the
// run may use already keeps its mode: the mode of a file another account
// owns cannot be changed (EPERM), though the run may read and delete it.
// A dry run changes no mode: it asks whether the change would succeed (it
// fails on another account's file, 201), notes that the real run makes it,
// and reads the file without opening it for writing.
int make_work_file_usable(DryRun& dry_run) {
  if (dosfile::readable_and_writable("vorplund.tmp")) return 0;
  if (!dry_run.on) return dosfile::make_read_write("vorplund.tmp");
  const int error = dosfile::make_read_write_check("vorplund.tmp");
  dry_run.work_file_mode_change = error == 0;
  errno = error;
  return error == 0 ? 0 : -1;
}

}  // namespace

int16_t Vorplund::Read_Tmp_File() {
  status = static_cast<int16_t>(make_work_file_usable(dry_run));
  if (status != 0) {
    con::cprintf("\r\nError: %s: Finding Temporary Work File", dosfile::error_text(errno));
    return exit_code::kWorkFileMissing;
  }
  con::cputs("\r\nReading Temporary Work File...");
  int fd = dosfile::open("vorplund.tmp", dry_run.on ? dosfile::kReadOnly : dosfile::kReadWrite | dosfile::kCreate, 0666);
  if (fd < 0) {
    con::cprintf("\r\nError: %s: In Opening Temporary Work File!", dosfile::error_text(errno));
    return exit_code::kWorkFileOpen;
  }
  handle = static_cast<int16_t>(fd);
  unsigned char bytes[4];
  ssize_t count = dosfile::read(fd, bytes, sizeof bytes);
  if (count < 0) {
    con::cprintf("\r\nUnable To Read Temporary Work File: %s", dosfile::error_text(errno));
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
  dosfile::close(fd);
  // A work file left behind would credit the same caller again on the next
  // run, so a run that cannot remove it credits nothing. A dry run only
  // asks whether it could.
  const int kept = dry_run.on ? dosfile::remove_check("vorplund.tmp")
                              : (dosfile::remove("vorplund.tmp") == 0 ? 0 : errno);
  if (kept != 0) {
    con::cprintf("\r\nError: %s: Removing Temporary Work File", dosfile::error_text(kept));
    return exit_code::kWorkFileKept;
  }
  dry_run.work_file_read = dry_run.on;
  con::cputs("Done!\r\n");
  return exit_code::kDone;
}
