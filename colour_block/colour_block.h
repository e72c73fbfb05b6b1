// The colour pair that the installer records for an installed `vorplund`.
//
// `vorplund` carries one small tagged data block in its program file: a
// 16-byte signature followed by the screen (background) colour byte and the
// text colour byte. The installer finds the signature in the copied program file
// and writes the two colours after it; `vorplund` reads the block at start.
// A program never installed carries screen colour 1 (blue) and text colour
// 15 (white).
#pragma once

#include <cstddef>

namespace colour_block {

constexpr std::size_t kSignatureSize = 16;
constexpr std::size_t kBlockSize = kSignatureSize + 2;
constexpr unsigned char kDefaultScreen = 1;
constexpr unsigned char kDefaultText = 15;

// The signature: chosen so that it cannot occur by chance in a program
// file. `vorplund` holds it once, in its block; the installer searches for it.
inline constexpr unsigned char kSignature[kSignatureSize] = {
    'V', 'P', 'L', 0xC7, 'c', 'o', 'l', 'o', 'u', 'r', 's', 0x1B, 0x5A, 0xA5, 0x3C, 0xC3};

}  // namespace colour_block
