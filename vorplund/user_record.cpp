/*
 * Converts integers to and from record bytes, low byte first on any machine; the 32-bit functions
 * work through the 16-bit ones.
 */
#include "user_record.h"


namespace user_record {

uint16_t get_u16(const unsigned char* field) { return static_cast<uint16_t>(field[0] | field[1] << 8); }

void put_u16(unsigned char* field, uint16_t value) {
  field[0] = static_cast<unsigned char>(value & 0xFF);
  field[1] = static_cast<unsigned char>(value >> 8);
}

int32_t get_i32(const unsigned char* field) {
  // Widened unsigned before the shift: an upper half of 0x8000 or more would overflow int.
  return static_cast<int32_t>(uint32_t{get_u16(field)} | uint32_t{get_u16(field + 2)} << 16);
}

void put_i32(unsigned char* field, int32_t value) {
  // Negative values keep their bit pattern: -2 is stored as FE FF FF FF.
  const auto bits = static_cast<uint32_t>(value);
  put_u16(field, static_cast<uint16_t>(bits & 0xFFFFu));
  put_u16(field + 2, static_cast<uint16_t>(bits >> 16));
}

}  // namespace user_record
