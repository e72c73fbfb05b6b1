// The option parser on arbitrary argument vectors.
//
// Input: the arguments after the program name, separated by NUL bytes.
// Whatever they hold, parsing them and making the run must not crash and
// must leave the run in a state the steps can rely on.
#include <string>
#include <vector>

#include "argv.h"
#include "fuzz_input.h"
#include "vorplund.h"

using fuzz_support::require;

namespace {

void check(const RunOptions& options, const Vorplund& v) {
  require(options.excluded_areas.size() <= RunOptions::kExcludedMax, "more excluded areas than the table holds");
  const RunReport& report = v.report;
  require(!report.work_file.caller_number && !report.callers_log.named &&
              report.callers_log.messages.caller_name == "EMPTY" && report.credit.user_number == 0,
          "run state set by the option parser");
  require(!v.lock_out_file_at_start, "lock-out file seen in an empty directory");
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
