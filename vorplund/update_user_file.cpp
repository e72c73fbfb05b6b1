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
#include "open_failure.h"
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

// The caller's record as the step last read it, and its number (from 1).
struct CallerRecord {
  unsigned char bytes[user_record::kSize] = {};
  int32_t number = 0;
};

// Records are small and many: they are looked through this many at a
// time, and the progress line moves on between the looks.
constexpr std::size_t kRecordsPerLook = 8192;

// Shows the caller's record as found.
int16_t found_at(CallerRecord& record, ProgressLine& progress, int32_t number) {
  record.number = number;
  progress.update(number);
  progress.settle();
  con::cputs("Done!");
  return exit_code::kDone;
}

// Looks through the records until one carries the caller's name; kDone
// when found (in `record`), else the step's code. A user the host deleted
// and that registered again keeps the old record, first in the file: a
// deleted record is the caller's only when no later record of the name is
// live. Records are compared where they were read or mapped; only the
// caller's is copied.
int16_t find_caller(const std::string& name, int fd, CallerRecord& record) {
  RecordReader records;
  if (!records.attach(fd)) {
    say_unreadable(errno);
    return exit_code::kUserFileRead;
  }
  ProgressLine progress("\rReading File Info...User # %05ld...");
  int32_t first_deleted = 0;  // the number of the first deleted record of the name, once read
  for (;;) {
    unsigned char match[user_record::kSize];
    const RecordReader::Found found = records.find(name.c_str(), name.size(), kRecordsPerLook, match);
    const int error = errno;
    const auto number = static_cast<int32_t>(records.number());
    if (number > 0) progress.update(number);
    if (found == RecordReader::Found::kNotYet) continue;
    if (found == RecordReader::Found::kYes) {
      if (!user_record::is_deleted(match)) {
        std::memcpy(record.bytes, match, user_record::kSize);
        return found_at(record, progress, number);
      }
      if (first_deleted == 0) {
        first_deleted = number;
        std::memcpy(record.bytes, match, user_record::kSize);
      }
      continue;
    }
    const bool at_end = found == RecordReader::Found::kEnd;
    if (at_end && first_deleted != 0) return found_at(record, progress, first_deleted);
    progress.settle();
    if (at_end) {
      con::report("\r\nEnd Of File User %s Not Found!!", name.c_str());
      return exit_code::kCallerNotFound;
    }
    say_unreadable(error);
    return exit_code::kUserFileRead;
  }
}

off_t record_offset(const CallerRecord& record) {
  return static_cast<off_t>(record.number - 1) * static_cast<off_t>(user_record::kSize);
}

// "\r\nError: <error text>: Scanning To <name>", for a seek that failed.
int16_t seek_failed(const std::string& name) {
  con::cprintf("\r\nError: %s: Scanning To %s", dosfile::error_text(errno), name.c_str());
  return exit_code::kUserFileSeek;
}

// How many bytes of `credits` a new balance rewrites: the low half alone
// while the upper half keeps its value (most balances stay below 65536),
// else all four.
std::size_t balance_write_size(const unsigned char* stored, const unsigned char* balance) {
  constexpr std::size_t kLow = user_record::kCreditsLowSize;
  const bool upper_kept = std::memcmp(stored + kLow, balance + kLow, user_record::kCreditsSize - kLow) == 0;
  return upper_kept ? kLow : user_record::kCreditsSize;
}

// Everything the steps below work with.
struct Update {
  Vorplund& run;
  const CreditInputs& inputs;
  int fd;
  CallerRecord record;
  CreditResult& result;

  const std::string& name() const { return inputs.messages.caller_name; }
};

// Puts `balance` into the record and writes the balance back.
int16_t write_back(Update& u, int32_t balance) {
  con::cputs("Converting Back!");
  // A dry run leaves the record as read: the summary shows its balance.
  if (u.run.options.dry_run) {
    u.result.balance_written = true;
    u.result.balance_after = balance;
    con::cputs("\r\nWriting User Data...not written (dry run)");
    return exit_code::kDone;
  }
  std::memcpy(u.record.bytes + user_record::kSecLevel, u.run.convert_back(u.result.security_level, 2), 2);
  unsigned char* credits = u.record.bytes + user_record::kCredits;
  const unsigned char* converted = u.run.convert_back(balance, 4);
  const std::size_t size = balance_write_size(credits, converted);
  std::memcpy(credits, converted, user_record::kCreditsSize);
  const off_t offset = record_offset(u.record) + static_cast<off_t>(user_record::kCredits);
  con::cputs("\r\nWriting User Data...");
  if (dosfile::seek(u.fd, offset, SEEK_SET) < 0) return seek_failed(u.name());
  // One write: the other bytes of the record are the host's. A short write
  // fails with ENOSPC, like a write that fails outright.
  if (dosfile::write(u.fd, credits, size) != static_cast<ssize_t>(size)) {
    con::cprintf("\r\nError: %s: Writing %s", dosfile::error_text(errno), u.name().c_str());
    return exit_code::kUserFileWrite;
  }
  u.result.balance_written = true;
  u.result.balance_after = balance;
  con::cputs("Done!");
  return exit_code::kDone;
}

// Write-locks the found record: kDone, or kRecordLocked when it stayed
// locked. A file system without locks is said so on the screen, and the
// update goes on.
int16_t lock_record(const Update& u, dosfile::RecordLock& lock) {
  using Result = dosfile::RecordLock::Result;
  const Result result = lock.lock(u.fd, record_offset(u.record), user_record::kSize, record_lock_wait());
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
// bytes now in the record), kRecordMoved when the host has put another
// record there, deleted or revived it, or cut the file short, or the step's
// code for a failing seek or read. A record deleted while the run waited
// may have a live successor by now, so the choice is made again.
int16_t reread_record(Update& u) {
  if (dosfile::seek(u.fd, record_offset(u.record), SEEK_SET) < 0) return seek_failed(u.name());
  unsigned char bytes[user_record::kSize];
  const ssize_t got = dosfile::read(u.fd, bytes, sizeof bytes);
  if (got < 0) {
    say_unreadable(errno);
    return exit_code::kUserFileRead;
  }
  if (static_cast<std::size_t>(got) != sizeof bytes || !user_record::name_is(bytes, u.name().c_str(), u.name().size()) ||
      user_record::is_deleted(bytes) != user_record::is_deleted(u.record.bytes))
    return kRecordMoved;
  std::memcpy(u.record.bytes, bytes, sizeof bytes);
  return exit_code::kDone;
}

// Locks the caller's record and reads it again under the lock. When the
// host has moved the record meanwhile, the file is scanned once more, under
// no lock, and the record found then is locked; it must hold still.
int16_t lock_caller_record(Update& u, dosfile::RecordLock& lock) {
  for (int attempt = 1;; ++attempt) {
    int16_t result = lock_record(u, lock);
    if (result == exit_code::kDone) result = reread_record(u);
    if (result != kRecordMoved) return result;
    lock.release();
    if (attempt == 2) {
      con::report("\r\nEnd Of File User %s Not Found!!", u.name().c_str());
      return exit_code::kCallerNotFound;
    }
    if (dosfile::seek(u.fd, 0, SEEK_SET) < 0) return seek_failed(u.name());
    if ((result = find_caller(u.name(), u.fd, u.record)) != exit_code::kDone) return result;
  }
}

// The credits for the counted messages at the inputs' rates, added to the
// balance of the record as read under the lock.
int16_t credit_caller(Update& u) {
  CreditResult& result = u.result;
  const CallerMessages& counted = u.inputs.messages;
  result.record_read = true;
  result.balance_before = result.balance_after = user_record::get_i32(u.record.bytes + user_record::kCredits);
  con::cputs("\r\nChecking User Security...");
  result.security_level = static_cast<int16_t>(u.run.convert(u.record.bytes + user_record::kSecLevel, 2));
  if (u.run.options.is_exempt(result.security_level)) {
    con::cputs("Ignored Security Level");
    return exit_code::kDone;
  }
  con::cputs("Not Ignored Security Level");
  if (counted.public_count == 0 && counted.private_count == 0) return exit_code::kDone;
  con::cputs("\r\nConverting...");
  const int32_t balance = u.run.convert(u.record.bytes + user_record::kCredits, 4);
  con::cputs("Modifying...");
  result.credits =
      compute_credits(counted.public_count, u.inputs.public_rate, counted.private_count, u.inputs.private_rate);
  if (result.credits.total == 0.0f) {
    con::cputs("Zero Credits Given");
    return exit_code::kDone;
  }
  result.credits.total = round_up_total(result.credits.total);
  return write_back(u, raised_balance(balance, result.credits.total));
}

int16_t update(Update& u) {
  if (u.run.lock_out_file_at_start) con::gotoxy(1, 7);
  con::cputs("\rReading File Info...");
  u.fd = dosfile::open(run_files::kUserFile, dosfile::kReadWrite);
  if (u.fd < 0) return open_failed(run_files::kUserFile, exit_code::kUserFileOpen);
  CloseOnExit closer(u.fd);
  const int16_t found = find_caller(u.name(), u.fd, u.record);
  if (found != exit_code::kDone) return found;
  // Declared after the closer, so released before the file is closed.
  dosfile::RecordLock lock;
  // A dry run locks nothing for writing: it cannot hold up the host. So it
  // cannot foresee a record that would stay locked (218) either.
  const int16_t locked = u.run.options.dry_run ? exit_code::kDone : lock_caller_record(u, lock);
  // The record found, or found again when the host moved it meanwhile.
  u.result.user_number = u.record.number;
  if (locked != exit_code::kDone) return locked;
  return credit_caller(u);
}

}  // namespace

CreditResult Vorplund::Update_User_File(const CreditInputs& inputs) {
  CreditResult result;
  Update update_state{*this, inputs, -1, {}, result};
  result.exit_code = update(update_state);
  return result;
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
