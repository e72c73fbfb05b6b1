// Recording the colour pair in a copied program file.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ColourRecord : int16_t {
  kRecorded = 0,
  kNoBlock,      // the signature does not occur: not a program that reads colours
  kManyBlocks,   // it occurs more than once: which copy is read cannot be told
  kIoError,      // a read, seek or write failed; errno tells why
};

// Searches the open file `fd` from its start for the colour block's
// signature and writes `screen` and `text` into the two bytes after it.
// `scratch` (at least twice the signature's size) is used for reading.
ColourRecord record_colours(int fd, unsigned char* scratch, std::size_t scratch_size, unsigned char screen,
                            unsigned char text);
