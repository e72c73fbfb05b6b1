// The test kit for the end-to-end tests: a scratch directory, whole-file
// helpers and running a built program.
#pragma once

#include "files.h"
#include "runner.h"
#include "scratch_dir.h"
