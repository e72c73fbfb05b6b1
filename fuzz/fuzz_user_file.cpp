// The user-file update, and the statistics screen made from its figures, on
// arbitrary bytes with arbitrary counts and rates.
//
// Input: caller name @@@@ figures @@@@ sfusers.dat, where the figures are
// little-endian: public_count i32, private_count i32, public_rate f32,
// private_rate f32, opt_i i16, ignore_level i16, then one byte of flags
// (1 "/z", 2 "/nobeep", bits 2-7 how many records to put in front for the
// second run); missing bytes are zero. Rates may be any float:
// the command line reaches infinities and NaN through "/rpubinf".
//
// Afterwards the user file differs at most in bytes 116-119 of one record,
// a balance moves only the way the credits point (it never wraps round,
// and a negative balance credited comes up to 0),
// and the same update behind other records gives the same record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "console.h"
#include "exit_codes.h"
#include "run_invariants.h"
#include "files.h"
#include "fuzz_input.h"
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

int32_t balance(const std::string& file, int32_t user_number) { return vpltest::balance_of(file, user_number); }

// -1, 0 or 1: which way a product of count and rate points.
int direction(int32_t count, float rate) {
  if (count == 0 || rate == 0 || std::isnan(rate)) return 0;
  return (count > 0) == (rate > 0) ? 1 : -1;
}

// The options a command line would give for these figures.
RunOptions options_for(const Figures& f) {
  RunOptions options;
  options.public_rate = f.public_rate;
  options.private_rate = f.private_rate;
  options.opt_i = f.opt_i;
  options.ignore_level = f.ignore_level;
  options.opt_z = f.flags & 1;
  options.opt_nobeep = (f.flags >> 1) & 1;
  return options;
}

// What the callers-log scan could hand on for this caller: a name of at
// most 81 characters, none of them NUL.
CallerMessages counted_for(const std::string& name, const Figures& f) {
  const std::string shown = name.substr(0, std::min(name.find('\0'), std::size_t{81}));
  return {shown, f.public_count, f.private_count};
}

void check_balance(const Figures& f, const std::string& before, const std::string& after, int32_t user_number) {
  const int up = direction(f.public_count, f.public_rate) + direction(f.private_count, f.private_rate);
  const int32_t old_balance = balance(before, user_number), new_balance = balance(after, user_number);
  require(new_balance >= 0, "a balance below 0 was written");
  const bool mixed = std::isnan(f.public_rate) || std::isnan(f.private_rate);
  if (!mixed && direction(f.public_count, f.public_rate) >= 0 && direction(f.private_count, f.private_rate) >= 0 && up > 0)
    require(new_balance >= old_balance, "a balance wrapped round downwards");
  if (!mixed && direction(f.public_count, f.public_rate) <= 0 && direction(f.private_count, f.private_rate) <= 0 && up < 0)
    require(new_balance <= std::max(old_balance, 0), "a balance wrapped round upwards");
}

// The same update on the file behind records that match no one (a name
// length of 0) and, when the file is whole records, before a trailing
// fragment: the first match is the caller's record wherever it lies, and
// nothing after it is read. The result must be the first run's, moved by
// the records put in front.
void check_moved(const std::string& name, const Figures& f, const std::string& file, int16_t result,
                 int32_t user_number, const std::string& after) {
  const size_t in_front = 1 + (f.flags >> 2) % 3;
  const std::string front(in_front * run_invariants::kUserRecordSize, '\x5A');
  std::string front_records = front;
  for (size_t i = 0; i < in_front; ++i) front_records[i * run_invariants::kUserRecordSize] = '\0';
  const std::string fragment = file.size() % run_invariants::kUserRecordSize == 0 ? name.substr(0, 200) : "";
  vpltest::write_file("sfusers.dat", front_records + file + fragment);

  Vorplund moved(options_for(f));
  const CreditResult credit = moved.Update_User_File(credit_inputs(moved.options, counted_for(name, f)));
  require(credit.exit_code == result, "the result changed with records in front");
  if (result == exit_code::kDone)
    require(credit.user_number == user_number + static_cast<int32_t>(in_front), "the caller's record number did not move");
  require(vpltest::read_file("sfusers.dat") == front_records + after + fragment,
          "the update changed with records in front or a fragment behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz_support::split_input(data, size, 3);
  const Figures f = decode(parts[1]);
  const fuzz_support::ScratchDir scratch;
  vpltest::write_file("sfusers.dat", parts[2]);

  con::use_memory_console("");
  Vorplund v(options_for(f));
  const CreditInputs inputs = credit_inputs(v.options, counted_for(parts[0], f));
  const CreditResult credit = v.Update_User_File(inputs);
  const int16_t result = credit.exit_code;
  require(result == exit_code::kDone || result == exit_code::kCallerNotFound, "unexpected result " + std::to_string(result));
  const std::string after = vpltest::read_file("sfusers.dat");
  const std::string breach = run_invariants::user_file_breach(parts[2], after);
  require(breach.empty(), breach);
  if (result == exit_code::kDone && after != parts[2]) check_balance(f, parts[2], after, credit.user_number);
  check_moved(parts[0], f, parts[2], result, credit.user_number, after);
  if (result == exit_code::kDone) v.Make_Stats_File(inputs, credit);
  return 0;
}
