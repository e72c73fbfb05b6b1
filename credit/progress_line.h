// A counter line rewritten in place for every item of a long scan.
//
// Formatting it for each of millions of items would cost more than the scan
// itself, so it is printed only when the console says a render is due, and
// settle() prints the latest value before anything else goes to the screen
// (and at the end). The screen therefore ends exactly as printing it for
// every item would leave it.
#pragma once

#include "console.h"

class ProgressLine {
 public:
  // `format` takes one long.
  explicit ProgressLine(const char* format) : format_(format) {}

  void update(long value) {
    value_ = value;
    pending_ = true;
    if (con::progress_due()) settle();
  }

  void settle() {
    if (!pending_) return;
    con::cprintf(format_, value_);
    pending_ = false;
  }

 private:
  const char* format_;
  long value_ = 0;
  bool pending_ = false;
};
