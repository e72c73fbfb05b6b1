// How long the credit update waits for the caller's user record while
// another program holds it locked.
#pragma once

#include <chrono>

// 30 seconds, or the seconds given in the environment variable
// VORPLUND_LOCK_WAIT: a decimal number from 0 to 3600, a fraction allowed
// (to the millisecond). Any other value leaves the 30 seconds.
std::chrono::milliseconds record_lock_wait();

// The same rule for a given text (null: not set).
std::chrono::milliseconds record_lock_wait(const char* text);
