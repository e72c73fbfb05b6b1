// A GoogleTest fixture: each test runs in a scratch directory of its own,
// current for the test's duration and removed with everything in it
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "files.h"
#include "scratch_dir.h"

namespace vpltest {

// A row of a table of cases over paths: the path given and what the code
// under test makes of it (the native path, the text shown, the bytes read).
struct PathCase {
  const char* path;
  std::string expected;
};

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
