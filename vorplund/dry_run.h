// vorplund --dry-run: the whole run on the real files, with nothing written,
// appended, deleted or locked for writing. The steps run as usual; where a
// step would change a file it asks RunOptions::dry_run and notes here what it would have
// done instead, and the file layer refuses every change besides
// (dosfile::refuse_changes), so a step that forgot to ask fails loudly
// rather than writing. The summary after the run says what the real run
// would write.
#pragma once

#include <cstdint>
#include <string>

class Vorplund;

struct DryRun {
  bool work_file_read = false;       // the real run would delete vorplund.tmp
  bool work_file_mode_change = false;  // the real run would first add the owner's read and write bits
  bool record_would_change = false;  // the caller's balance would be written
  bool screen_due = false;           // Make_Stats_File would append the screen
  std::string screen_path;           // to this file
  int screen_error = 0;              // why it could not, or 0
};

// The summary shown after a dry run that ended with `exit_code`.
void show_dry_run_summary(const Vorplund& run, int exit_code);
