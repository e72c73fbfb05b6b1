// The credit update: finds the caller's record in the user file, turns the
// message counts into credits and writes the new balance back in place.
//
// The host and the other nodes' runs share the file. Once the scan has
// found the caller's record, its 315 bytes are write-locked (as the host
// locks them) and read again: the balance is computed from the bytes read
// under the lock, and only the balance is written, one write of bytes
// 116-117 (or of 116-119 when the upper half changes too), so whatever the
// host changed elsewhere in the record stays.

#include <cerrno>
#include <cstring>
#include <sys/types.h>

#include "console.h"
#include "credit_math.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "refusal_line.h"
#include "lock_wait.h"
#include "progress_line.h"
#include "record_lock.h"
#include "record_reader.h"
#include "run_files.h"
#include "user_record.h"
#include "vorplund.h"

namespace {

// A failed read of the user file, with the error number it failed with.
void say_unreadable(int error) {
  con::report("\r\nUnable To Read %s: %s", dosfile::shown_path(run_files::kUserFile).c_str(),
              dosfile::error_text(error));
}

// Closes the step's file on every way out.
class CloseOnExit {
 public:
  explicit CloseOnExit(int fd) : fd_(fd) {}
  ~CloseOnExit() { dosfile::close(fd_); }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  int fd_;
};

// Records are small and many: they are looked through this many at a
// time, and the progress line moves on between the looks.
constexpr std::size_t kRecordsPerLook = 8192;

// Shows the caller's record as found.
int16_t found_at(Vorplund& v, ProgressLine& progress, int32_t user_number) {
  v.user_number = user_number;
  progress.update(user_number);
  progress.settle();
  con::cputs("Done!");
  return exit_code::kDone;
}

// Looks through the records until one carries the caller's name; kDone
// when found (the record in user_record, its number in user_number), else
// the step's code. A user the host deleted and that registered again keeps
// the old record, first in the file: a deleted record is the caller's only
// when no later record of the name is live. Records are compared where
// they were read or mapped; only the caller's is copied.
int16_t find_caller(Vorplund& v, int fd) {
  RecordReader records;
  if (!records.attach(fd)) {
    say_unreadable(errno);
    return exit_code::kUserFileRead;
  }
  ProgressLine progress("\rReading File Info...User # %05ld...");
  const std::size_t name_length = std::strlen(v.caller_name);
  int32_t first_deleted = 0;  // the number of the first deleted record of the name, once read
  for (;;) {
    unsigned char match[user_record::kSize];
    const RecordReader::Found found = records.find(v.caller_name, name_length, kRecordsPerLook, match);
    const int error = errno;
    const auto number = static_cast<int32_t>(records.number());
    if (number > 0) progress.update(number);
    if (found == RecordReader::Found::kNotYet) continue;
    if (found == RecordReader::Found::kYes) {
      v.status = 1;
      if (!user_record::is_deleted(match)) {
        std::memcpy(v.user_record, match, user_record::kSize);
        return found_at(v, progress, number);
      }
      if (first_deleted == 0) {
        first_deleted = number;
        std::memcpy(v.user_record, match, user_record::kSize);
      }
      continue;
    }
    const bool at_end = found == RecordReader::Found::kEnd;
    v.status = at_end ? 0 : -1;
    if (at_end && first_deleted != 0) return found_at(v, progress, first_deleted);
    v.user_number = number + 1;
    progress.settle();
    if (at_end) {
      con::report("\r\nEnd Of File User %s Not Found!!", v.caller_name);
      return exit_code::kCallerNotFound;
    }
    say_unreadable(error);
    return exit_code::kUserFileRead;
  }
}

off_t record_offset(const Vorplund& v) {
  return static_cast<off_t>(v.user_number - 1) * static_cast<off_t>(user_record::kSize);
}

// How many bytes of `credits` a new balance rewrites: the low half alone
// while the upper half keeps its value (most balances stay below 65536),
// else all four.
std::size_t balance_write_size(const unsigned char* stored, const unsigned char* balance) {
  constexpr std::size_t kLow = user_record::kCreditsLowSize;
  const bool upper_kept = std::memcmp(stored + kLow, balance + kLow, user_record::kCreditsSize - kLow) == 0;
  return upper_kept ? kLow : user_record::kCreditsSize;
}

// Puts the new balance into the record and writes the balance back.
int16_t write_back(Vorplund& v, int fd) {
  con::cputs("Converting Back!");
  // A dry run leaves the record as read: the summary shows its balance.
  if (v.options.dry_run) {
    v.dry_run.record_would_change = true;
    v.facts.balance_after = v.user_credits;
    con::cputs("\r\nWriting User Data...not written (dry run)");
    return exit_code::kDone;
  }
  std::memcpy(v.user_record + user_record::kSecLevel, v.convert_back(v.security_level, 2), 2);
  unsigned char* credits = v.user_record + user_record::kCredits;
  const unsigned char* balance = v.convert_back(v.user_credits, 4);
  const std::size_t size = balance_write_size(credits, balance);
  std::memcpy(credits, balance, user_record::kCreditsSize);
  const off_t offset = record_offset(v) + static_cast<off_t>(user_record::kCredits);
  con::cputs("\r\nWriting User Data...");
  if (dosfile::seek(fd, offset, SEEK_SET) < 0) {
    con::cprintf("\r\nError: %s: Scanning To %s", dosfile::error_text(errno), v.caller_name);
    return exit_code::kUserFileSeek;
  }
  // One write: the other bytes of the record are the host's. A short write
  // fails with ENOSPC, like a write that fails outright.
  if (dosfile::write(fd, credits, size) != static_cast<ssize_t>(size)) {
    con::cprintf("\r\nError: %s: Writing %s", dosfile::error_text(errno), v.caller_name);
    return exit_code::kUserFileWrite;
  }
  v.facts.balance_after = v.user_credits;
  con::cputs("Done!");
  return exit_code::kDone;
}

// Write-locks the found record: kDone, or kRecordLocked when it stayed
// locked. A file system without locks is said so on the screen, and the
// update goes on.
int16_t lock_record(const Vorplund& v, int fd, dosfile::RecordLock& lock) {
  using Result = dosfile::RecordLock::Result;
  const Result result = lock.lock(fd, record_offset(v), user_record::kSize, record_lock_wait());
  if (result == Result::kBusy) {
    con::cputs("\r\nError: User record is locked by another program");
    return exit_code::kRecordLocked;
  }
  if (result == Result::kUnsupported) {
    const int error = errno;
    con::cprintf("\r\nWarning: %s: Updating %s Without A Record Lock", dosfile::error_text(error),
                 dosfile::shown_path(run_files::kUserFile).c_str());
  }
  return exit_code::kDone;
}

// The result of reread_record when the record no longer is the caller's.
constexpr int16_t kRecordMoved = -1;

// Reads the found record again, under the lock: 0 when it still carries
// the caller's name and is as live or as deleted as when it was chosen (its
// bytes now in user_record), kRecordMoved when the host has put another
// record there, deleted or revived it, or cut the file short, or the step's
// code for a failing seek or read. A record deleted while the run waited
// may have a live successor by now, so the choice is made again.
int16_t reread_record(Vorplund& v, int fd) {
  if (dosfile::seek(fd, record_offset(v), SEEK_SET) < 0) {
    con::cprintf("\r\nError: %s: Scanning To %s", dosfile::error_text(errno), v.caller_name);
    return exit_code::kUserFileSeek;
  }
  unsigned char record[user_record::kSize];
  const ssize_t got = dosfile::read(fd, record, sizeof record);
  if (got < 0) {
    say_unreadable(errno);
    return exit_code::kUserFileRead;
  }
  if (static_cast<std::size_t>(got) != sizeof record ||
      !user_record::name_is(record, v.caller_name, std::strlen(v.caller_name)) ||
      user_record::is_deleted(record) != user_record::is_deleted(v.user_record))
    return kRecordMoved;
  std::memcpy(v.user_record, record, sizeof record);
  return exit_code::kDone;
}

// Locks the caller's record and reads it again under the lock. When the
// host has moved the record meanwhile, the file is scanned once more, under
// no lock, and the record found then is locked; it must hold still.
int16_t lock_caller_record(Vorplund& v, int fd, dosfile::RecordLock& lock) {
  for (int attempt = 1;; ++attempt) {
    int16_t result = lock_record(v, fd, lock);
    if (result == exit_code::kDone) result = reread_record(v, fd);
    if (result != kRecordMoved) return result;
    lock.release();
    if (attempt == 2) {
      con::report("\r\nEnd Of File User %s Not Found!!", v.caller_name);
      return exit_code::kCallerNotFound;
    }
    if (dosfile::seek(fd, 0, SEEK_SET) < 0) {
      con::cprintf("\r\nError: %s: Scanning To %s", dosfile::error_text(errno), v.caller_name);
      return exit_code::kUserFileSeek;
    }
    if ((result = find_caller(v, fd)) != exit_code::kDone) return result;
  }
}

int16_t credit_caller(Vorplund& v, int fd) {
  v.facts.record_read = true;
  v.facts.balance_before = v.facts.balance_after = user_record::get_i32(v.user_record + user_record::kCredits);
  con::cputs("\r\nChecking User Security...");
  v.security_level = static_cast<int16_t>(v.convert(v.user_record + user_record::kSecLevel, 2));
  if (v.options.is_exempt(v.security_level)) {
    con::cputs("Ignored Security Level");
    return exit_code::kDone;
  }
  con::cputs("Not Ignored Security Level");
  if (v.public_count == 0 && v.private_count == 0) {
    v.total_credits = 0.0f;
    return exit_code::kDone;
  }
  con::cputs("\r\nConverting...");
  v.user_credits = v.convert(v.user_record + user_record::kCredits, 4);
  con::cputs("Modifying...");
  Credits c = compute_credits(v.public_count, v.options.public_rate, v.private_count, v.options.private_rate);
  v.public_credits = c.public_credits;
  v.private_credits = c.private_credits;
  v.total_credits = c.total;
  if (v.total_credits == 0.0f) {
    con::cputs("Zero Credits Given");
    return exit_code::kDone;
  }
  v.total_credits = round_up_total(v.total_credits);
  v.user_credits = raised_balance(v.user_credits, v.total_credits);
  return write_back(v, fd);
}

}  // namespace

int16_t Vorplund::Update_User_File() {
  if (no_lockout_file == 0) con::gotoxy(1, 7);
  con::cputs("\rReading File Info...");
  int fd = dosfile::open(run_files::kUserFile, dosfile::kReadWrite);
  if (fd < 0) {
    const int error = errno;
    con::cprintf("\r\nError: %s: In Opening %s!", dosfile::error_text(error),
                 dosfile::shown_path(run_files::kUserFile).c_str());
    dosfile::say_refusal();
    dosfile::say_dangling_link(run_files::kUserFile);
    return exit_code::kUserFileOpen;
  }
  handle = static_cast<int16_t>(fd);
  CloseOnExit closer(fd);
  int16_t found = find_caller(*this, fd);
  if (found != exit_code::kDone) return found;
  // Declared after the closer, so released before the file is closed.
  dosfile::RecordLock lock;
  // A dry run locks nothing for writing: it cannot hold up the host. So it
  // cannot foresee a record that would stay locked (218) either.
  const int16_t locked = options.dry_run ? exit_code::kDone : lock_caller_record(*this, fd, lock);
  if (locked != exit_code::kDone) return locked;
  return credit_caller(*this, fd);
}

// A field of two bytes is unsigned (the security level); one of four is
// signed (the credit balance).
int32_t Vorplund::convert(const unsigned char* field, int width) {
  return width > 2 ? user_record::get_i32(field) : user_record::get_u16(field);
}

const unsigned char* Vorplund::convert_back(int32_t value, int width) {
  // One conversion result at a time: the next call overwrites it.
  static unsigned char converted[4];
  if (width > 2) {
    user_record::put_i32(converted, value);
  } else {
    user_record::put_u16(converted, static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
  }
  return converted;
}
