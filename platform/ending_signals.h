// The catchable signals that end a run when they arrive (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), held back while a piece of work runs that must not be
// cut in two, and let through when it is done.
//
// They are blocked, not caught: one that arrives meanwhile stays pending
// and is delivered the moment it is let through, to whatever handler or
// default action it would have met, so the program still ends by that
// signal, only later. SIGKILL and SIGSTOP cannot be held back.
#pragma once

namespace ending_signals {

// Blocks the four signals in the calling thread; does nothing while they
// are held already.
void hold();

// Lets them through again, restoring the mask hold() found; a signal that
// arrived meanwhile takes effect now. Does nothing when none are held.
void release();

}  // namespace ending_signals
