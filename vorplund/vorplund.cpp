#include "vorplund.h"

#include "dosfile.h"
#include "ending_signals.h"
#include "run_files.h"

namespace {

// Probed once: a lock-out file that appears or goes later in the run does
// not change what the steps do. A link to a database out of reach is a
// database that cannot answer, not a missing one: the check fails closed.
// So is an index whose record file is gone: the names it listed are lost,
// not taken off the list.
bool lock_out_file_here() {
  return dosfile::any_may_exist({run_files::kLockOutData, run_files::kLockOutIndex});
}

}  // namespace

Vorplund::Vorplund(const RunOptions& run_options)
    : options(run_options), lock_out_file_at_start(lock_out_file_here()) {}

// A step run on its own (the tests) may have held the ending signals back.
Vorplund::~Vorplund() { ending_signals::release(); }

CreditInputs credit_inputs(const RunOptions& options, const CallerMessages& messages) {
  return {messages, options.public_rate, options.private_rate};
}
