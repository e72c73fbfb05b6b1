// The statistics screen left for the caller in the display directory.
//
// A fixed 1550-byte template: 22 lines, each ending in a line feed, then one
// zero byte. Lines 2 to 21 are 76 bytes long and framed with code page 437
// box characters; the caller's name and the figures are written over blanks
// in the text lines, the name from position 7 (68 positions) and each
// figure from position 62 (13 positions), positions counted from 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services.h"

namespace stats {

constexpr std::size_t kTemplateSize = 1550;
using Screen = std::array<unsigned char, kTemplateSize>;

extern const Screen stats_template;

struct Figures {
  const char* name;
  dosserv::Date date;
  int32_t public_count;
  float public_rate;
  float public_credits;
  int32_t private_count;
  float private_rate;
  float private_credits;
  float total_credits;
  bool nobeep;  // the two bell characters of line 1 become line feeds
};

// The template with the figures written in.
Screen fill(const Figures& figures);

// Byte offset of position `position` of line `line` (both from 1).
std::size_t offset_of(int line, int position);

}  // namespace stats
