#include "vorplund.h"

#include <cstring>

#include "dosfile.h"
#include "ending_signals.h"
#include "run_files.h"

Vorplund::Vorplund(const RunOptions& run_options)
    : options(run_options),
      opt_p(options.opt_p),
      opt_m(options.opt_m),
      opt_r(options.opt_r),
      opt_l(options.opt_l),
      excluded_areas(options.excluded_areas.data()),
      excluded_count(static_cast<int>(options.excluded_areas.size())) {
  std::strcpy(caller_name, "EMPTY");
  // Probed once: a lock-out file that appears or goes later in the run does
  // not change what the steps do. A link to a database out of reach is a
  // database that cannot answer, not a missing one: the check fails closed.
  // So is an index whose record file is gone: the names it listed are lost,
  // not taken off the list.
  no_lockout_file =
      dosfile::may_exist(run_files::kLockOutData) || dosfile::may_exist(run_files::kLockOutIndex) ? 0 : -1;
}

CallerMessages counted_messages(const Vorplund& run) { return {run.caller_name, run.public_count, run.private_count}; }

CreditInputs credit_inputs(const RunOptions& options, const CallerMessages& messages) {
  return {messages, options.public_rate, options.private_rate};
}

// A step run on its own (the tests) may have held the ending signals back.
Vorplund::~Vorplund() { ending_signals::release(); }
