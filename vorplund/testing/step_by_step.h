// The steps of a run one at a time, for the tests of one step: each is
// given what the earlier steps returned, and its result is kept in the
// run's report, as Process_Files does. Each returns the step's exit code.
#pragma once

#include "vorplund.h"

namespace step_by_step {

inline int16_t read_work_file(Vorplund& v) {
  v.report.work_file = v.Read_Tmp_File();
  return v.report.work_file.exit_code;
}

inline int16_t read_callers_log(Vorplund& v) {
  v.report.callers_log = v.Read_Caller_File(v.report.work_file.caller_number.value_or(0));
  return v.report.callers_log.exit_code;
}

inline CreditInputs credit_inputs_of(const Vorplund& v) { return credit_inputs(v.options, v.report.callers_log.messages); }

inline int16_t update_user_file(Vorplund& v) {
  v.report.credit = v.Update_User_File(credit_inputs_of(v));
  return v.report.credit.exit_code;
}

inline int16_t make_stats_file(Vorplund& v) {
  v.report.stats = v.Make_Stats_File(credit_inputs_of(v), v.report.credit);
  return v.report.stats.exit_code;
}

}  // namespace step_by_step
