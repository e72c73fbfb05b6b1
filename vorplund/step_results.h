// What the steps of a run return: each its exit code (kDone when the run
// goes on) and what it found out, which the later steps take as their
// inputs and the dry run's summary and the run's log line show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "credit_math.h"
#include "exit_codes.h"
#include "run_options.h"

// Read_Tmp_File.
struct WorkFileResult {
  int16_t exit_code = exit_code::kDone;
  // Once the file's number was read, also when its removal failed after.
  std::optional<int32_t> caller_number;
  // A dry run: the work file is the account's own but not readable, and
  // the real run would add the owner's read and write bits before it opens
  // it again.
  bool mode_change_needed = false;
};

// The caller the callers-log scan named and the messages it counted.
struct CallerMessages {
  std::string caller_name;
  int32_t public_count = 0;
  int32_t private_count = 0;
};

// Read_Caller_File.
struct CallersLogResult {
  int16_t exit_code = exit_code::kDone;
  // The name line was read: nobody was named otherwise, and the name
  // stays "EMPTY". A name line may name nobody, with an empty name.
  bool named = false;
  // The scan ended in the caller's block, at its end or at a line that
  // ends the count: the counts hold.
  bool counted = false;
  CallerMessages messages{"EMPTY"};
};

// What the credit step works from: the scan's caller and counts, and the
// rates of the command line.
struct CreditInputs {
  CallerMessages messages;
  float public_rate = 0.0f;
  float private_rate = 0.0f;
};

CreditInputs credit_inputs(const RunOptions& options, const CallerMessages& messages);

// Update_User_File.
struct CreditResult {
  int16_t exit_code = exit_code::kDone;
  // The caller's record, counted from 1, once found.
  int32_t user_number = 0;
  // The rest holds once the record was read under the lock: a balance of
  // any value, below 0 too, may stand in it.
  bool record_read = false;
  int16_t security_level = 0;
  int32_t balance_before = 0;
  // The balance written (a dry run: that would be written); else as before.
  int32_t balance_after = 0;
  // What the messages earned; the total is rounded up as stored.
  Credits credits;
  bool balance_written = false;  // a dry run: would be written
};

// Make_Stats_File.
struct StatsResult {
  int16_t exit_code = exit_code::kDone;  // kStatsNotWritten: the screen is not in the file
  // The caller is due a screen: not of the exempt level, and not "/z"
  // without credits. Then `path` is the display file.
  bool due = false;
  std::string path;
  // Why the screen is not (a dry run: could not be) appended there, when
  // the step knows: the file's case twins, the open's error, a dry run's
  // check. Else 0.
  int error = 0;
};
