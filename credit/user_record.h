// The BBS host's user file: a plain sequence of 315-byte records, record k
// (counted from 1) at byte (k - 1) * 315. This program relies on three
// fields of a record and leaves every other byte as the host wrote it:
//
//   offset  size  field
//        0     1  name_len   number n of name characters
//        1     n  name       no terminator, letter case as stored
//      114     2  sec_level  unsigned 16-bit, low byte first
//      116     4  credits    bytes 116-117: the credit balance, unsigned
//                            16-bit, low byte first; 118-119 are host data
#pragma once

#include <cstddef>
#include <cstdint>

namespace user_record {

constexpr std::size_t kSize = 315;
constexpr std::size_t kNameLen = 0;
constexpr std::size_t kName = 1;
constexpr std::size_t kSecLevel = 114;
constexpr std::size_t kCredits = 116;
constexpr std::size_t kBalanceSize = 2;  // the bytes of `credits` that hold the balance
constexpr int32_t kBalanceMax = 65535;

uint16_t get_u16(const unsigned char* field);
void put_u16(unsigned char* field, uint16_t value);

// The record holds exactly this name of `length` bytes: same length, same
// bytes, letter case included. A record without a name never matches.
bool name_is(const unsigned char* record, const char* name, std::size_t length);

}  // namespace user_record
