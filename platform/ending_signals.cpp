/*
 * One flag pairs hold() with release(), so nested holds don't count: the first release() restores
 * the saved mask.
 */
#include "ending_signals.h"

#include <signal.h>

#include <initializer_list>

namespace ending_signals {

namespace {

bool held = false;
sigset_t mask_before;

}  // namespace

void hold() {
  if (held) return;
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal_number);
  // On failure held stays false, so release() won't install a mask that was never saved.
  held = sigprocmask(SIG_BLOCK, &ending, &mask_before) == 0;
}

void release() {
  if (!held) return;
  // Cleared first, since a pending signal may be delivered before sigprocmask returns.
  held = false;
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}

}  // namespace ending_signals
