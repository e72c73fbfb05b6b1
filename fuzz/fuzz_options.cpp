// The option parser on arbitrary argument vectors.
//
// Input: the arguments after the program name, separated by NUL bytes.
// Whatever they hold, parsing them and making the run must not crash and
// must leave the run in a state the steps can rely on.
#include <cstring>
#include <string>
#include <vector>

#include "argv.h"
#include "fuzz_input.h"
#include "vorplund.h"

using fuzz_support::require;

namespace {

// Every text member is NUL-terminated inside its array and zero after it.
bool terminated_and_zero_filled(const char* text, size_t size) {
  const size_t length = strnlen(text, size);
  if (length == size) return false;
  for (size_t i = length; i < size; ++i)
    if (text[i] != '\0') return false;
  return true;
}

void check(const RunOptions& options, const Vorplund& v) {
  require(options.excluded_areas.size() <= RunOptions::kExcludedMax, "more excluded areas than the table holds");
  require(std::strcmp(v.caller_name, "EMPTY") == 0, "caller_name is not EMPTY after construction");
  require(terminated_and_zero_filled(v.caller_name, sizeof v.caller_name), "caller_name not zero-filled");
  require(v.public_count == 0 && v.private_count == 0 && v.caller_number == 0,
          "run state set by the option parser");
  require(v.no_lockout_file == -1, "lock-out file seen in an empty directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz_support::ScratchDir scratch;
  std::vector<std::string> texts = fuzz_support::split_strings(std::string(reinterpret_cast<const char*>(data), size));
  texts.insert(texts.begin(), "vorplund");
  vpltest::Argv argv(std::move(texts));

  const RunOptions options = parse_options(argv.argc(), argv.dos_argv());
  const Vorplund v(options);
  check(options, v);
  return 0;
}
