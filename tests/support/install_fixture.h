// What the installer's unit tests and its end-to-end tests both set up: a
// stand-in program to install, and the runs that must fail.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "colour_block.h"

namespace vpltest {

// The colour block's signature as bytes of a file.
inline const std::string kColourSignature(reinterpret_cast<const char*>(colour_block::kSignature),
                                          colour_block::kSignatureSize);

// A stand-in program: `size` arbitrary bytes (never the signature by
// chance) with the colour block of a program never installed at `block_at`.
inline std::string program_image(std::size_t size, std::size_t block_at) {
  std::string image(size, '\0');
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  const std::string block =
      kColourSignature + char(colour_block::kDefaultScreen) + char(colour_block::kDefaultText);
  image.replace(block_at, block.size(), block);
  return image;
}

// A run of the installer that fails: the arguments after the program name,
// the exit code it ends with and a text its output holds.
struct InstallFailure {
  std::vector<std::string> args;
  int code;
  std::string message;
};

}  // namespace vpltest
