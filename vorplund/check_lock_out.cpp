// The run's lock-out check: the database's one question, asked with the
// caller's name and the wait the run allows a change by `lockout`. Its exit
// code is the run's answer (0 not listed, 1 locked out, 212-215 no answer).
#include <string>

#include "callers_log.h"
#include "lock_out_question.h"
#include "lock_wait.h"
#include "vorplund.h"

int16_t Vorplund::check_lock_out(const std::string& caller_name) {
  // The search reads the key's whole width: the name is asked with zero
  // bytes after its end, in a buffer of a name line's size.
  std::string key = caller_name.substr(0, kCallerNameSize - 1);
  key.resize(kCallerNameSize, '\0');
  return lockout_db::ask_listed(key.c_str(), lockout_change_wait()).exit_code;
}
