// A GoogleTest fixture: each test runs in a scratch directory of its own,
// current for the test's duration and removed with everything in it
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "files.h"
#include "scratch_dir.h"

namespace vpltest {

class ScratchDirTest : public ::testing::Test {
 protected:
  ScratchDirTest() : dir_(scratch_.path()) {}
  void SetUp() override { current_.emplace(scratch_.path()); }
  void TearDown() override { current_.reset(); }

  TempDir scratch_;
  const std::filesystem::path dir_;  // scratch_'s path

 private:
  std::optional<CurrentDir> current_;
};

}  // namespace vpltest
