// Names that differ only in letter case. Files are found in any letter
// case, as on DOS; a directory that holds two names for one of the run's
// files (the host's VORPLUND.TMP and a copied vorplund.tmp) leaves no way
// to tell which is meant, so the run takes neither.
#pragma once

#include <cstdint>

// When the directory of `dos_path` holds two or more names equal to its
// own ignoring letter case: says which, and returns true.
bool says_case_twins(const char* dos_path);

// The run's files in the current directory, checked before anything is
// read or changed: the open-failure code of the first that has case twins
// (201 the work file, 204 the callers log, 207 the user file, 212 the
// lock-out files when the database is there), else 0.
int16_t refuse_case_twins(bool lockout_database);
