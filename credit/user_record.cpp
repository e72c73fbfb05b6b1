#include "user_record.h"

#include <cstring>

namespace user_record {

uint16_t get_u16(const unsigned char* field) { return static_cast<uint16_t>(field[0] | field[1] << 8); }

void put_u16(unsigned char* field, uint16_t value) {
  field[0] = static_cast<unsigned char>(value & 0xFF);
  field[1] = static_cast<unsigned char>(value >> 8);
}

bool name_is(const unsigned char* record, const char* name, std::size_t length) {
  // The name length byte can claim at most 255 bytes, which stay inside
  // the record.
  return length != 0 && record[kNameLen] == length && std::memcmp(record + kName, name, length) == 0;
}

}  // namespace user_record
