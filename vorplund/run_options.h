// The settings of a run, as its command line gave them. Parsed once, before
// the run starts, and only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log_line.h"

struct RunOptions {
  static constexpr std::size_t kExcludedMax = 30;

  // Each occurrence of an option adds one to its counter, which stops at
  // its largest value; an option is given when its counter is above 0.
  // opt_p alone carries a sign: "/pr" sets it to -2, so "/pr /p" still
  // counts private messages only.
  //
  // What the callers-log scan counts: opt_p > 0 public messages only, < 0
  // private only, 0 both; "/m", "/r", "/l" and the "/e" areas (at most
  // kExcludedMax: further ones are ignored).
  int16_t opt_p = 0;
  int16_t opt_m = 0, opt_r = 0, opt_l = 0;
  std::vector<int16_t> excluded_areas;
  // Who the credit step leaves alone: "/i" with the last level given.
  int16_t opt_i = 0, ignore_level = 0;
  // The statistics screen: "/s" writes it, "/z" not without credits,
  // "/nobeep" without its bells. "/q" is the quiet end.
  int16_t opt_s = 0, opt_z = 0, opt_nobeep = 0;
  int16_t opt_q = 0;
  // Ends in a backslash once a "/d" was given; empty means the current
  // directory. Any length the system takes.
  std::string display_dir;
  float public_rate = 0.0f;
  float private_rate = 0.0f;
  // vorplund --dry-run: the steps change no file (set by main).
  bool dry_run = false;

  // What counts in the caller's block; it points into this value.
  CountRules count_rules() const;
  // "/i": callers of this security level get no credits and no screen.
  bool is_exempt(int16_t security_level) const { return opt_i > 0 && security_level == ignore_level; }
};

// Parses every argument after argv[0]. An argument that is no option is
// passed over (check_arguments has refused it before a run). Prints
// nothing and opens nothing.
RunOptions parse_options(int argc, unsigned char** argv);
