// A GoogleTest fixture for running vorplund's steps in process: the kit's
// scratch directory is current, the screen goes to the memory console, and
// no injected file fault outlives the test.
#pragma once

#include <string>

#include "console.h"
#include "dosfile.h"
#include "scratch_test.h"

namespace vpltest {

// Row `n` (from 1) of the memory console's screen without its trailing
// blanks.
inline std::string screen_row(int n) {
  std::string text = con::row_text(n);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class InProcessTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    con::use_memory_console("");
  }
  void TearDown() override {
    dosfile::clear_faults();
    ScratchDirTest::TearDown();
  }
};

}  // namespace vpltest
