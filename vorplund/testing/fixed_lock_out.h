// A run whose lock-out check answers as told, without a database, and
// counts how often it was asked: for the tests of the callers-log scan.
#pragma once

#include "vorplund.h"

class FixedLockOut : public Vorplund {
 public:
  FixedLockOut(int argc, unsigned char** argv, int16_t answer) : Vorplund(parse_options(argc, argv)), answer_(answer) {}
  int16_t check_lock_out(const std::string&) override {
    ++calls;
    return answer_;
  }
  int calls = 0;

 private:
  int16_t answer_;
};
