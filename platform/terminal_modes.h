// The terminal's modes while a program runs, and their restoring on every
// way out: normal end, exit(), SIGINT, SIGTERM, SIGHUP and SIGQUIT.
#pragma once

#include <cstddef>

namespace con_detail {

// Puts standard input, when it is a terminal, into raw mode: no echo, no
// line editing, one key at a time (Ctrl-C still interrupts).
void enter_raw_keys();
// Marks standard output as a terminal drawn on with colours, so that any
// way out resets its colours and ends the line.
void note_drawn_terminal();
// Restores the saved input modes and resets a drawn terminal's colours,
// ending the line there when `end_line` (so that the shell's prompt starts
// on a line of its own). Async-signal-safe; harmless to call more than once.
void restore_terminal(bool end_line = true);
// Handlers that restore the terminal and then die of the same signal.
void install_signal_restore();

// Writes all bytes (retrying on EINTR); errors are dropped, since console
// output has nowhere to report them.
void write_fully(int fd, const char* data, std::size_t size);

}  // namespace con_detail
