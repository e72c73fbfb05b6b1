// How long a run waits for what another program holds: the caller's user
// record or display file (VORPLUND_LOCK_WAIT, 30 seconds by default) and a
// change of the lock-out database (VORPLUND_LOCKOUT_WAIT, 10 seconds).
//
// Both settings take the same form: seconds from 0 to 3600, a fraction
// allowed (to the millisecond; "0" asks once). Any other value leaves the
// default, and the run says so on standard error.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "seconds_text.h"

// The wait a setting's text gives, or none when it is not of that form.
std::optional<std::chrono::milliseconds> wait_setting(const char* text);

std::chrono::milliseconds record_lock_wait();
std::chrono::milliseconds lockout_change_wait();

// Writes a warning to standard error for each of the two settings that is
// set but not of that form, naming its value and the default used.
void warn_about_wait_settings();
