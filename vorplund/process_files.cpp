#include "case_twins.h"
#include "ending_signals.h"
#include "exit_codes.h"
#include "vorplund.h"

namespace {

// A file of the run under two names ends it before the first step, with
// nothing read or changed.
int16_t credit_steps(Vorplund& v) {
  if (const int16_t twins = refuse_case_twins(v.lock_out_file_at_start); twins != exit_code::kDone) return twins;
  RunReport& report = v.report;
  report.work_file = v.Read_Tmp_File();
  if (report.work_file.exit_code != exit_code::kDone) return report.work_file.exit_code;
  report.callers_log = v.Read_Caller_File(*report.work_file.caller_number);
  if (report.callers_log.exit_code != exit_code::kDone) return report.callers_log.exit_code;
  report.credit = v.Update_User_File(credit_inputs(v.options, report.callers_log.messages));
  return report.credit.exit_code;
}

}  // namespace

// The steps in their fixed order; the first that fails ends the run with
// its result as the exit code. The signals that Read_Tmp_File held back
// when it removed the work file are let through once the balance is written
// and the caller's record released (or the steps ended without it): one
// that came meanwhile ends the run now, with the credit stored.
int16_t Vorplund::Process_Files() {
  const int16_t credited = credit_steps(*this);
  ending_signals::release();
  if (credited != exit_code::kDone) return credited;
  // A statistics file that cannot be written is reported on the screen but
  // does not fail the run: the credits are already stored.
  if (options.opt_s > 0)
    report.stats = Make_Stats_File(credit_inputs(options, report.callers_log.messages), report.credit);
  quit();
  return exit_code::kDone;
}
