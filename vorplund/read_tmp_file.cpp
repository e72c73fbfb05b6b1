// The work file: the BBS leaves the number of the caller who just logged
// off in "vorplund.tmp" (a 32-bit number, low byte first); each work file
// serves one run only, so it is removed before anything is credited.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console.h"
#include "dosfile.h"
#include "ending_signals.h"
#include "exit_codes.h"
#include "refusal_line.h"
#include "run_files.h"
#include "vorplund.h"

namespace {

// The work file is opened for reading only and never created: the open is
// also the test that it is there, so nothing can be put in its place
// between a test and the open, and a file of the host's account that the
// run may read but not write is used as it is. Only a file of the run's own
// account that it may not read gets the owner's read and write bits (as the
// DOS attribute call would give them) before a second open. A dry run
// changes no mode: it notes that the real run would, and fails here.
int open_work_file(bool dry_run, WorkFileResult& result) {
  const int fd = dosfile::open(run_files::kWorkFile, dosfile::kReadOnly);
  if (fd >= 0 || errno != EACCES || !dosfile::refusal_note().empty()) return fd;
  if (dry_run) {
    result.mode_change_needed = dosfile::make_read_write_check(run_files::kWorkFile) == 0;
    errno = EACCES;
    return -1;
  }
  if (dosfile::make_read_write(run_files::kWorkFile) != 0) {
    errno = EACCES;
    return -1;
  }
  return dosfile::open(run_files::kWorkFile, dosfile::kReadOnly);
}

constexpr std::size_t kNumberSize = 4;
// Room for more than any work file the BBS writes: a file that fills it
// is no text number.
constexpr std::size_t kReadSize = 64;

// The text of a work file that holds a number written as text (`echo 12
// >vorplund.tmp`): decimal digits and blanks, at least one digit, and at
// most a line end after them. Empty when the bytes are anything else.
std::string number_text(const unsigned char* bytes, std::size_t count) {
  std::size_t end = count;
  if (end > 0 && bytes[end - 1] == '\n') --end;
  if (end > 0 && end < count && bytes[end - 1] == '\r') --end;
  std::string text;
  bool digit = false;
  for (std::size_t i = 0; i < end; ++i) {
    if (bytes[i] != ' ' && (bytes[i] < '0' || bytes[i] > '9')) return "";
    digit = digit || bytes[i] != ' ';
    text.push_back(static_cast<char>(bytes[i]));
  }
  return digit ? text : "";
}

// How to write the number of a text work file as the program reads it: a
// printf of its four bytes, low byte first. A text that is not one number
// of 32 bits shows the form for caller 37.
std::string printf_for(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  const std::string digits = text.substr(first, last - first + 1);
  long long number = 37;
  if (digits.find(' ') == std::string::npos && digits.size() <= 10 && std::stoll(digits) <= INT32_MAX)
    number = std::stoll(digits);
  char command[64];
  const auto bits = static_cast<uint32_t>(number);
  std::snprintf(command, sizeof command, "printf '\\%03o\\%03o\\%03o\\%03o' >vorplund.tmp for caller %lld",
                bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF, bits >> 24, number);
  return command;
}

// A work file that is not a caller number is refused and kept, so that the
// BBS's own next work file is not taken for it: one of fewer than four
// bytes (a cut copy) and one written as text. True when the bytes were
// refused (and said so).
bool refused(const unsigned char* bytes, std::size_t count) {
  const std::string text = count < kReadSize ? number_text(bytes, count) : "";
  if (!text.empty()) {
    con::report("\r\nUnable To Read Temporary Work File: it holds the text \"%s\", not a caller number of 4 bytes;"
                " write one with %s",
                text.c_str(), printf_for(text).c_str());
    return true;
  }
  if (count >= kNumberSize) return false;
  con::report("\r\nUnable To Read Temporary Work File: it holds %zu byte%s, a caller number is 4", count,
              count == 1 ? "" : "s");
  return true;
}

// Reads up to `size` bytes, in as many reads as the file layer needs: the
// byte count that decides what the file holds is the file's own. -1 when a
// read fails.
ssize_t read_whole(int fd, unsigned char* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t count = dosfile::read(fd, bytes + got, size - got);
    if (count < 0) return -1;
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  return static_cast<ssize_t>(got);
}

// Ends the step with `code`.
WorkFileResult& ended(WorkFileResult& result, int16_t code) {
  result.exit_code = code;
  return result;
}

// The caller number of a work file whose bytes were not refused.
int32_t caller_number_of(const unsigned char* bytes) {
  uint32_t number = 0;
  for (std::size_t i = 0; i < kNumberSize; ++i) number |= uint32_t{bytes[i]} << (8 * i);
  return static_cast<int32_t>(number);
}

}  // namespace

WorkFileResult Vorplund::Read_Tmp_File() {
  WorkFileResult result;
  const int fd = open_work_file(options.dry_run, result);
  const int error = errno;
  if (fd < 0 && error == ENOENT && dosfile::refusal_note().empty()) {
    con::cprintf("\r\nError: %s: Finding Temporary Work File", dosfile::error_text(error));
    return ended(result, exit_code::kWorkFileMissing);
  }
  con::cputs("\r\nReading Temporary Work File...");
  if (fd < 0) {
    con::cprintf("\r\nError: %s: In Opening Temporary Work File!", dosfile::error_text(error));
    dosfile::say_refusal();
    return ended(result, exit_code::kWorkFileOpen);
  }
  unsigned char bytes[kReadSize];
  const ssize_t count = read_whole(fd, bytes, sizeof bytes);
  if (count < 0) {
    con::report("\r\nUnable To Read Temporary Work File: %s", dosfile::error_text(errno));
    dosfile::close(fd);
    return ended(result, exit_code::kWorkFileRead);
  }
  if (refused(bytes, static_cast<std::size_t>(count))) {
    dosfile::close(fd);
    return ended(result, exit_code::kWorkFileRead);
  }
  result.caller_number = caller_number_of(bytes);
  dosfile::close(fd);
  // A work file left behind would credit the same caller again on the next
  // run, so a run that cannot remove it credits nothing. A dry run only
  // asks whether it could. Once it is gone the caller's credit exists
  // nowhere but in this run: from here until the balance is written, a
  // signal that would end the run waits (Process_Files lets it through).
  if (!options.dry_run) ending_signals::hold();
  const int kept = options.dry_run ? dosfile::remove_check(run_files::kWorkFile)
                                   : (dosfile::remove(run_files::kWorkFile) == 0 ? 0 : errno);
  if (kept != 0) {
    con::cprintf("\r\nError: %s: Removing Temporary Work File", dosfile::error_text(kept));
    return ended(result, exit_code::kWorkFileKept);
  }
  con::cputs("Done!\r\n");
  return result;
}
