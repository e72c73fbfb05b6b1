#include "case_twins.h"
#include "ending_signals.h"
#include "exit_codes.h"
#include "vorplund.h"

namespace {

// A file of the run under two names ends it before the first step, with
// nothing read or changed.
int16_t credit_steps(Vorplund& v) {
  if ((v.status = refuse_case_twins(v.no_lockout_file == 0)) != exit_code::kDone) return v.status;
  if ((v.status = v.Read_Tmp_File()) != exit_code::kDone) return v.status;
  if ((v.status = v.Read_Caller_File()) != exit_code::kDone) return v.status;
  return v.status = v.Update_User_File();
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
  if (options.opt_s > 0) Make_Stats_File();
  quit();
  return exit_code::kDone;
}
