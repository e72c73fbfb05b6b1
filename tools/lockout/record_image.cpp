// The record file image: a 20-byte header and one linked block per record.
#include <cstring>

#include "builder.h"
#include "le_bytes.h"

namespace lockout {

std::string build_record_file(std::uint16_t recsize, const std::vector<Bytes>& records,
                              Bytes& image) {
  // Cleared before the checks, so a refused call leaves an empty image.
  image.clear();
  for (const Bytes& record : records)
    if (record.size() > recsize) return "a record is longer than the record size";
  // Positions are 32-bit and 0 means "no record".
  if (records.size() >= 0xFFFFFFFFu) return "more records than a record file can address";

  const std::size_t blksize = std::size_t{recsize} + kRecordLinkSize;
  const auto count = static_cast<std::uint32_t>(records.size());
  image.assign(kRecordHeaderSize + records.size() * blksize, 0);
  std::uint8_t* header = image.data();
  put_u16(header + 4, recsize);
  put_u32(header + 8, count == 0 ? 0 : 1);
  put_u32(header + 12, count);
  put_u32(header + 16, count);
  // Positions count from 1, blocks from 0. Each block starts with the next position, then the
  // previous one, 0 ending the chain: of three records, the first holds 2 and 0, the last 0 and 2.
  for (std::uint32_t pos = 1; pos <= count; ++pos) {
    std::uint8_t* block = image.data() + kRecordHeaderSize + (pos - 1) * blksize;
    put_u32(block, pos == count ? 0 : pos + 1);
    put_u32(block + 4, pos - 1);
    const Bytes& data = records[pos - 1];
    // A shorter record keeps the zero fill behind it; an empty one is skipped, as its data pointer
    // may be null.
    if (!data.empty()) std::memcpy(block + kRecordLinkSize, data.data(), data.size());
  }
  return "";
}

}  // namespace lockout
