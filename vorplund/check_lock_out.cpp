// The run's lock-out check: the database's one question, asked with the
// caller's name and the wait the run allows a change by `lockout`. Its exit
// code is the run's answer (0 not listed, 1 locked out, 212-215 no answer).
#include "lock_out_question.h"
#include "lock_wait.h"
#include "vorplund.h"

int16_t Vorplund::check_lock_out() { return lockout_db::ask_listed(caller_name, lockout_change_wait()).exit_code; }
