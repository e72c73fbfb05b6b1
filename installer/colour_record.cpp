/*
 * Finds the one colour signature in an open file and overwrites the two bytes after it. find_block
 * reads to the end of the file before record_colours writes, so a missing or repeated signature
 * leaves the file unchanged.
 */
#include "colour_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "colour_block.h"
#include "dosfile.h"

namespace {

using colour_block::kSignature;
using colour_block::kSignatureSize;

constexpr off_t kNotFound = -1;

// Finds the signature, which may straddle two reads: the last
// kSignatureSize - 1 bytes of each piece are carried to the front of the
// next. Sets `offset` to the one occurrence; a second one is kManyBlocks.
ColourRecord find_block(int fd, unsigned char* scratch, std::size_t scratch_size, off_t& offset) {
  if (dosfile::seek(fd, 0, SEEK_SET) < 0) return ColourRecord::kIoError;
  offset = kNotFound;
  std::size_t carried = 0;
  off_t scratch_start = 0;  // file offset of scratch[0]
  for (;;) {
    // The buffer must be larger than the carried bytes: a request for 0 bytes would return 0 and
    // pass for the end of the file.
    const ssize_t got = dosfile::read(fd, scratch + carried, scratch_size - carried);
    if (got < 0) return ColourRecord::kIoError;
    if (got == 0) return offset == kNotFound ? ColourRecord::kNoBlock : ColourRecord::kRecorded;
    const std::size_t held = carried + static_cast<std::size_t>(got);
    const unsigned char* const begin = scratch;
    const unsigned char* const end = scratch + held;
    const unsigned char* const sig_end = kSignature + kSignatureSize;
    for (const unsigned char* at = std::search(begin, end, kSignature, sig_end); at != end;
         at = std::search(at + 1, end, kSignature, sig_end)) {
      if (offset != kNotFound) return ColourRecord::kManyBlocks;
      offset = scratch_start + (at - begin);
    }
    // One byte less than a signature completes a match split between two reads but cannot hold a
    // whole one, so no occurrence is counted twice.
    carried = std::min(held, kSignatureSize - 1);
    std::memmove(scratch, end - carried, carried);
    scratch_start += static_cast<off_t>(held - carried);
  }
}

}  // namespace

ColourRecord record_colours(int fd, unsigned char* scratch, std::size_t scratch_size, unsigned char screen,
                            unsigned char text) {
  off_t offset = kNotFound;
  const ColourRecord found = find_block(fd, scratch, scratch_size, offset);
  // From find_block, kRecorded means just that one block was found; nothing is written yet.
  if (found != ColourRecord::kRecorded) return found;
  const unsigned char pair[2] = {screen, text};
  if (dosfile::seek(fd, offset + static_cast<off_t>(kSignatureSize), SEEK_SET) < 0) return ColourRecord::kIoError;
  const ssize_t written = dosfile::write(fd, pair, sizeof pair);
  if (written < 0) return ColourRecord::kIoError;
  if (written != static_cast<ssize_t>(sizeof pair)) {
    // A short write sets no errno, and the caller reports from errno.
    errno = EIO;
    return ColourRecord::kIoError;
  }
  return ColourRecord::kRecorded;
}
