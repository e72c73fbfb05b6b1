// A change of the lock-out database that has not finished. Before `lockout`
// moves its new files into place it marks the live record file, then the
// live index, inconsistent, and a reader refuses a file so marked: a change
// that is under way, or that was stopped half done, is never taken for an
// answer. The mark is a bit of each file's header status bits, and the
// record base reports it as a "marked inconsistent" error of the layer that
// read the header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/rb_format.h"
#include "recordbase.h"

namespace lockout_db {

// Where each file's status bits sit in its header, and the bit that marks
// the file inconsistent.
inline constexpr std::size_t kDataStatusOffset = LSHDR_HDRFLAGS;
inline constexpr std::size_t kIndexStatusOffset = BTHDR_HDRFLAGS;
inline constexpr std::uint16_t kInconsistentBit = LSH_CORRUPT;
static_assert(LSH_CORRUPT == BTH_CORRUPT, "one bit marks either file inconsistent");

// Whether an error of the record base says that a file carries the mark.
constexpr bool marked_unfinished(int error_number) {
  return error_number == LS_ECORRUPT || error_number == BT_ECORRUPT || error_number == CB_ECORRUPT;
}

}  // namespace lockout_db
