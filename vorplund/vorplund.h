// The one object of a run of vorplund: the options, everything that passes
// from one step of the run to the next, and the steps themselves.
//
// Every step is a virtual method returning a 16-bit result (0 for success,
// otherwise the step's own code, which becomes the exit code), and the steps
// call one another only through the virtual table. The object owns no file
// between steps: each step opens what it needs, keeps the descriptor in
// `handle` and closes it before it returns.
#pragma once

#include <cstdint>
#include <string>

#include "dry_run.h"
#include "run_options.h"

// What a run found out, beside the members the steps pass on: for the dry
// run's summary and the run's log line.
struct RunFacts {
  bool caller_read = false;       // caller_number holds the work file's number
  bool messages_counted = false;  // the callers-log scan ended and its counts hold
  // The balances hold once the caller's record was read under the lock: a
  // balance of any value, below 0 too, may stand in the record.
  bool record_read = false;
  int32_t balance_before = 0;  // the caller's balance as read under the lock
  int32_t balance_after = 0;   // the balance written (or that a dry run would write); else as before
};

class Vorplund {
 public:
  static constexpr int kNameSize = 82;
  static constexpr int kUserRecordSize = 315;

  // A run with these options; probes for the lock-out data file. Prints
  // nothing.
  explicit Vorplund(const RunOptions& run_options);
  Vorplund(const Vorplund&) = delete;
  Vorplund& operator=(const Vorplund&) = delete;

  // Virtual operations, in slot order.
  virtual ~Vorplund();
  virtual int16_t Process_Files();
  virtual int16_t Read_Tmp_File();
  virtual int16_t Read_Caller_File();
  virtual int16_t Update_User_File();
  virtual int32_t convert(const unsigned char* field, int width);
  virtual const unsigned char* convert_back(int32_t value, int width);
  virtual int16_t Make_Stats_File();
  virtual void quit();
  virtual int16_t check_lock_out();

  const RunOptions options;
  // What the callers-log scan counts by, from `options`.
  const int16_t opt_p;
  const int16_t opt_m;
  const int16_t opt_r;
  const int16_t opt_l;
  const int16_t* const excluded_areas;
  const int excluded_count;

  int16_t handle = -1;
  int16_t status = 0;
  int16_t security_level = 0;
  int16_t no_lockout_file = -1;  // 0 when VPLOKOUT.DAT or VPLOKOUT.NDX existed at start
  int32_t caller_number = 0;
  int32_t user_credits = 0;
  int32_t public_count = 0;
  int32_t private_count = 0;
  int32_t user_number = 0;
  char caller_name[kNameSize] = {};
  // Whether the name line was read: no name, "EMPTY" included, says that
  // nobody was named.
  bool caller_named = false;
  float total_credits = 0.0f;
  float public_credits = 0.0f;
  float private_credits = 0.0f;
  unsigned char user_record[kUserRecordSize] = {};
  // What a dry run would have changed.
  DryRun dry_run;
  RunFacts facts;
};
