// The BBS host's user file: a plain sequence of 315-byte records, record k
// (counted from 1) at byte (k - 1) * 315. This program relies on four
// fields of a record and leaves every other byte as the host wrote it:
//
//   offset  size  field
//        0     1  name_len   number n of name characters
//        1     n  name       no terminator, letter case as stored
//      114     2  sec_level  unsigned 16-bit, low byte first
//      116     4  credits    the credit balance, signed 32-bit, low byte
//                            first: the count the host's statistics screen
//                            calls the uploads received for the caller's
//                            total credits
//      268     1  deleted    not 0: the host deleted the user; a user
//                            registered again gets a new record of the
//                            same name, later in the file
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace user_record {

constexpr std::size_t kSize = 315;
constexpr std::size_t kNameLen = 0;
constexpr std::size_t kName = 1;
constexpr std::size_t kSecLevel = 114;
constexpr std::size_t kCredits = 116;
constexpr std::size_t kDeleted = 268;
constexpr std::size_t kCreditsSize = 4;
// The low half of `credits`: a balance that stays within 0..65535 changes
// only these.
constexpr std::size_t kCreditsLowSize = 2;
// A balance is held within 0..kBalanceMax: it never wraps round.
constexpr int32_t kBalanceMax = INT32_MAX;

uint16_t get_u16(const unsigned char* field);
void put_u16(unsigned char* field, uint16_t value);
int32_t get_i32(const unsigned char* field);
void put_i32(unsigned char* field, int32_t value);

// The record holds exactly this name of `length` bytes: same length, same
// bytes, letter case included. A record without a name never matches.
// Asked of every record of the user file, so it is inline, and most
// records are told apart by their length byte and first letter before a
// call compares the rest. The length byte can claim at most 255 bytes,
// which stay inside the record.
inline bool name_is(const unsigned char* record, const char* name, std::size_t length) {
  return length != 0 && record[kNameLen] == length && record[kName] == static_cast<unsigned char>(name[0]) &&
         std::memcmp(record + kName, name, length) == 0;
}

inline bool is_deleted(const unsigned char* record) { return record[kDeleted] != 0; }

}  // namespace user_record
