// A GoogleTest fixture for running vorplund's steps in process: the kit's
// scratch directory is current, the screen goes to the memory console, and
// no injected file fault outlives the test.
#pragma once

#include "console.h"
#include "dosfile.h"
#include "scratch_test.h"

namespace vpltest {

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
