// The tool's view of the record base's bulk loader and file format: the
// loader's names as the tool's own, and the lock-out database's key. The
// files' layout is explained once, in the library's format
// (format/rb_format.h), and the tool reads and writes them through it.
#pragma once

#include <cstdint>

#include "bulkload/bulkload.h"
#include "format/le_bytes.h"
#include "format/rb_format.h"

namespace lockout {

using bulkload::Bytes;
using bulkload::Rows;
using bulkload::KeyedFiles;
using bulkload::KeyField;
using bulkload::TreeShape;
using bulkload::ValueOrder;
using bulkload::build_index;
using bulkload::build_keyed_files;
using bulkload::build_record_file;
using bulkload::unsigned_bytes;

// The lock-out database's key: a 31-byte name at offset 0 of each record.
constexpr std::uint16_t kNameLength = 31;

}  // namespace lockout
