// The credit update: finds the caller's record in the user file, turns the
// message counts into credits and writes the new balance back in place.
// Only bytes 116-117 of the caller's record can change; the whole record is
// written back from the bytes as read, with one write at its own offset.

#include <cerrno>
#include <cstring>
#include <sys/types.h>

#include "console.h"
#include "credit_math.h"
#include "dosfile.h"
#include "progress_line.h"
#include "record_reader.h"
#include "user_record.h"
#include "vorplund.h"

namespace {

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

// Reads records until one carries the caller's name; 0 when found (the
// record in user_record, its number in user_number), else the step's code.
// Records are compared where they were read; only the caller's is copied.
int16_t find_caller(Vorplund& v, int fd) {
  RecordReader records;
  if (!records.attach(fd)) {
    con::cprintf("\r\nUnable To Read SFUSERS.DAT: %s", dosfile::error_text(errno));
    return 208;
  }
  ProgressLine progress("\rReading File Info...User # %05ld...");
  const std::size_t name_length = std::strlen(v.caller_name);
  for (v.user_number = 1;; ++v.user_number) {
    const unsigned char* record = nullptr;
    int got = records.next(&record);
    v.status = static_cast<int16_t>(got);
    if (got <= 0) {
      int error = errno;
      progress.settle();
      if (got == 0) {
        con::cprintf("\r\nEnd Of File User %s Not Found!!", v.caller_name);
        return 216;
      }
      con::cprintf("\r\nUnable To Read SFUSERS.DAT: %s", dosfile::error_text(error));
      return 208;
    }
    progress.update(v.user_number);
    if (user_record::name_is(record, v.caller_name, name_length)) {
      std::memcpy(v.user_record, record, user_record::kSize);
      progress.settle();
      con::cputs("Done!");
      return 0;
    }
  }
}

// Puts the new balance into the record and writes the record back.
int16_t write_back(Vorplund& v, int fd) {
  con::cputs("Converting Back!");
  std::memcpy(v.user_record + user_record::kSecLevel, v.convert_back(v.security_level, 2), 2);
  // Only the balance bytes of `credits` are ours; 118-119 stay as read.
  std::memcpy(v.user_record + user_record::kCredits, v.convert_back(v.user_credits, 4), user_record::kBalanceSize);
  const off_t offset = static_cast<off_t>(v.user_number - 1) * static_cast<off_t>(user_record::kSize);
  con::cputs("\r\nWriting User Data...");
  if (dosfile::seek(fd, offset, SEEK_SET) < 0) {
    con::cprintf("\r\nError: %s: Scanning To %s", dosfile::error_text(errno), v.caller_name);
    return 209;
  }
  // A short write fails with ENOSPC, like a write that fails outright.
  if (dosfile::write(fd, v.user_record, user_record::kSize) != static_cast<ssize_t>(user_record::kSize)) {
    con::cprintf("\r\nError: %s: Writing %s", dosfile::error_text(errno), v.caller_name);
    return 210;
  }
  con::cputs("Done!");
  return 0;
}

int16_t credit_caller(Vorplund& v, int fd) {
  con::cputs("\r\nChecking User Security...");
  v.security_level = static_cast<int16_t>(v.convert(v.user_record + user_record::kSecLevel, 2));
  if (v.opt_i > 0 && v.security_level == v.ignore_level) {
    con::cputs("Ignored Security Level");
    return 0;
  }
  con::cputs("Not Ignored Security Level");
  if (v.public_count == 0 && v.private_count == 0) {
    v.total_credits = 0.0f;
    return 0;
  }
  con::cputs("\r\nConverting...");
  v.user_credits = v.convert(v.user_record + user_record::kCredits, 4);
  con::cputs("Modifying...");
  Credits c = compute_credits(v.public_count, v.public_rate, v.private_count, v.private_rate);
  v.public_credits = c.public_credits;
  v.private_credits = c.private_credits;
  v.total_credits = c.total;
  if (v.total_credits == 0.0f) {
    con::cputs("Zero Credits Given");
    return 0;
  }
  v.total_credits = round_up_total(v.total_credits);
  v.user_credits = raised_balance(v.user_credits, v.total_credits);
  return write_back(v, fd);
}

}  // namespace

int16_t Vorplund::Update_User_File() {
  if (no_lockout_file == 0) con::gotoxy(1, 7);
  con::cputs("\rReading File Info...");
  int fd = dosfile::open("sfusers.dat", dosfile::kReadWrite);
  if (fd < 0) {
    con::cprintf("\r\nError: %s: In Opening SFUSERS.DAT!", dosfile::error_text(errno));
    return 207;
  }
  handle = static_cast<int16_t>(fd);
  CloseOnExit closer(fd);
  int16_t found = find_caller(*this, fd);
  if (found != 0) return found;
  return credit_caller(*this, fd);
}

int32_t Vorplund::convert(const unsigned char* field, int /*width*/) {
  // Whatever the field's width, its value is its first two bytes.
  return user_record::get_u16(field);
}

const unsigned char* Vorplund::convert_back(int32_t value, int width) {
  // One conversion result at a time: the next call overwrites it.
  static unsigned char converted[4];
  user_record::put_u16(converted, static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
  // A four-byte field's upper half comes out as 0xFF 0xFF, as the stored
  // form has always had it; write_back keeps the record's own bytes there.
  if (width > 2) converted[2] = converted[3] = 0xFF;
  return converted;
}
