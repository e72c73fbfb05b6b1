// The record file image: the header and one linked block per record.
#include <algorithm>

#include "bulkload/bulkload.h"
#include "format/rb_format.h"

namespace bulkload {
namespace {

// Turns fixed-width rows into a complete file image held in memory. The vector overload pads its
// records into one flat buffer and calls the Rows overload, which sizes the image, has
// encode_header fill the front and then encodes the blocks in position order. With no records the
// image is the header alone, its first, last and count all 0.
void encode_header(std::uint16_t recsize, std::uint32_t count, Bytes& image) {
  lshdr_t hdr{};
  hdr.recsize = recsize;
  ls_hdrsetlist(&hdr, count == 0 ? 0 : 1, count, count);
  ls_hdrencode(&hdr, image.data());
}

}  // namespace

std::string build_record_file(std::uint16_t recsize, const Rows& records, Bytes& image) {
  image.clear();
  if (records.size > recsize) return "a record is longer than the record size";
  // Positions are 32-bit and 0 means "no record".
  if (records.count >= 0xFFFFFFFFu) return "more records than a record file can address";

  const std::size_t blksize = ls_blksize(recsize);
  const auto count = static_cast<std::uint32_t>(records.count);
  image.assign(LS_HDRSIZE + records.count * blksize, 0);
  encode_header(recsize, count, image);
  Bytes data(recsize);
  for (std::uint32_t pos = 1; pos <= count; ++pos) {
    std::fill(std::copy_n(records[pos - 1], records.size, data.begin()), data.end(), 0);
    // For count 3 the next and prev pairs are {2, 0}, {3, 1} and {0, 2}, so both ends of the list
    // carry 0.
    const lsrec_t rec{{pos == count ? 0 : pos + 1, pos - 1}, data.data()};
    ls_rcencode(&rec, recsize, image.data() + LS_HDRSIZE + (pos - 1) * blksize);
  }
  return "";
}

std::string build_record_file(std::uint16_t recsize, const std::vector<Bytes>& records,
                              Bytes& image) {
  image.clear();
  // Checked before copying: a longer record would run into the next one's slot, or past the end of
  // flat.
  for (const Bytes& record : records)
    if (record.size() > recsize) return "a record is longer than the record size";
  // Each record padded to the record size, one after another.
  Bytes flat(records.size() * recsize, 0);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::copy(records[i].begin(), records[i].end(), flat.begin() + std::ptrdiff_t(i * recsize));
  return build_record_file(recsize, Rows{flat.data(), records.size(), recsize}, image);
}

}  // namespace bulkload
