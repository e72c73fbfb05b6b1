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
  // `format` takes one long. A scan that updates the line for every one of
  // millions of small items asks the console whether a render is due only
  // every `items_per_ask` updates: even that question costs a call.
  explicit ProgressLine(const char* format, int items_per_ask = 1) : format_(format), items_per_ask_(items_per_ask) {}

  void update(long value) {
    value_ = value;
    pending_ = true;
    if (--items_until_ask_ > 0) return;
    items_until_ask_ = items_per_ask_;
    if (con::progress_due()) settle();
  }

  void settle() {
    if (!pending_) return;
    con::cprintf(format_, value_);
    pending_ = false;
  }

 private:
  const char* format_;
  const int items_per_ask_;
  int items_until_ask_ = 1;
  long value_ = 0;
  bool pending_ = false;
};
