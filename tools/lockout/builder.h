// The tool's view of the record base's bulk loader and file format: the
// loader's names as the tool's own, and the sizes of the lock-out
// database's files by the names the tool uses. The layout itself is
// explained once, in the library's format (format/rb_format.h).
#pragma once

#include <cstdint>

#include "bulkload/bulkload.h"
#include "format/rb_format.h"

namespace lockout {

using bulkload::Bytes;
using bulkload::KeyedFiles;
using bulkload::KeyField;
using bulkload::TreeShape;
using bulkload::ValueOrder;
using bulkload::build_index;
using bulkload::build_keyed_files;
using bulkload::build_record_file;
using bulkload::unsigned_bytes;
using bulkload::write_image;
using bulkload::write_keyed_files;

constexpr std::uint16_t kRecordHeaderSize = LS_HDRSIZE;
constexpr std::uint16_t kRecordLinkSize = LSREC_DATA;
constexpr std::uint16_t kIndexHeaderSize = BT_HDRSIZE;
constexpr std::uint16_t kPositionSize = CB_POSSIZE;
// The lock-out database's key: a 31-byte name at offset 0 of each record.
constexpr std::uint16_t kNameLength = 31;

inline std::uint32_t index_block_size(int order, unsigned keysize) {
  return bt_blksize(order, keysize);
}

}  // namespace lockout
