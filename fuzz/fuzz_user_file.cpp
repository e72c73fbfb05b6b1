// The user-file update, and the statistics screen made from its figures, on
// arbitrary bytes with arbitrary counts and rates.
//
// Input: caller name @@@@ figures @@@@ sfusers.dat, where the figures are
// little-endian: public_count i32, private_count i32, public_rate f32,
// private_rate f32, opt_i i16, ignore_level i16, then one byte of flags
// (1 "/z", 2 "/nobeep"); missing bytes are zero. Rates may be any float:
// the command line reaches infinities and NaN through "/rpubinf".
//
// Afterwards the user file differs at most in bytes 116-117 of one record,
// and a balance moves only the way the credits point: it never wraps round.
#include <cmath>
#include <cstring>
#include <string>

#include "console.h"
#include "run_invariants.h"
#include "scratch_dir.h"
#include "vorplund.h"

using fuzz_support::require;

namespace {

struct Figures {
  int32_t public_count = 0;
  int32_t private_count = 0;
  float public_rate = 0;
  float private_rate = 0;
  int16_t opt_i = 0;
  int16_t ignore_level = 0;
  uint8_t flags = 0;
};

template <typename T>
T take(const std::string& bytes, size_t& at) {
  unsigned char raw[sizeof(T)] = {};
  for (size_t i = 0; i < sizeof(T) && at + i < bytes.size(); ++i) raw[i] = static_cast<unsigned char>(bytes[at + i]);
  at += sizeof(T);
  T value;
  std::memcpy(&value, raw, sizeof(T));
  return value;
}

Figures decode(const std::string& bytes) {
  Figures f;
  size_t at = 0;
  f.public_count = take<int32_t>(bytes, at);
  f.private_count = take<int32_t>(bytes, at);
  f.public_rate = take<float>(bytes, at);
  f.private_rate = take<float>(bytes, at);
  f.opt_i = take<int16_t>(bytes, at);
  f.ignore_level = take<int16_t>(bytes, at);
  f.flags = take<uint8_t>(bytes, at);
  return f;
}

unsigned balance(const std::string& file, int32_t user_number) {
  const size_t at = static_cast<size_t>(user_number - 1) * run_invariants::kUserRecordSize + 116;
  return static_cast<unsigned char>(file[at]) + 256u * static_cast<unsigned char>(file[at + 1]);
}

// -1, 0 or 1: which way a product of count and rate points.
int direction(int32_t count, float rate) {
  if (count == 0 || rate == 0 || std::isnan(rate)) return 0;
  return (count > 0) == (rate > 0) ? 1 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz_support::split_input(data, size, 3);
  const Figures f = decode(parts[1]);
  const fuzz_support::ScratchDir scratch;
  fuzz_support::write_file("sfusers.dat", parts[2]);

  char program[] = "vorplund";
  unsigned char* argv[] = {reinterpret_cast<unsigned char*>(program), nullptr};
  con::use_memory_console("");
  Vorplund v(1, argv);
  std::memset(v.caller_name, 0, sizeof v.caller_name);
  std::memcpy(v.caller_name, parts[0].data(), std::min(parts[0].size(), sizeof v.caller_name - 1));
  v.public_count = f.public_count;
  v.private_count = f.private_count;
  v.public_rate = f.public_rate;
  v.private_rate = f.private_rate;
  v.opt_i = f.opt_i;
  v.ignore_level = f.ignore_level;
  v.opt_z = f.flags & 1;
  v.opt_nobeep = (f.flags >> 1) & 1;

  const int16_t result = v.Update_User_File();
  require(result == 0 || result == 216, "unexpected result " + std::to_string(result));
  const std::string after = fuzz_support::read_file("sfusers.dat");
  const std::string breach = run_invariants::user_file_breach(parts[2], after);
  require(breach.empty(), breach);

  if (result == 0 && after != parts[2]) {
    const int up = direction(f.public_count, f.public_rate) + direction(f.private_count, f.private_rate);
    const unsigned old_balance = balance(parts[2], v.user_number), new_balance = balance(after, v.user_number);
    const bool mixed = std::isnan(f.public_rate) || std::isnan(f.private_rate);
    if (!mixed && direction(f.public_count, f.public_rate) >= 0 && direction(f.private_count, f.private_rate) >= 0 && up > 0)
      require(new_balance >= old_balance, "a balance wrapped round downwards");
    if (!mixed && direction(f.public_count, f.public_rate) <= 0 && direction(f.private_count, f.private_rate) <= 0 && up < 0)
      require(new_balance <= old_balance, "a balance wrapped round upwards");
  }
  if (result == 0) v.Make_Stats_File();
  return 0;
}
