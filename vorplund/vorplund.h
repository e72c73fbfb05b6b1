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
#include "log_reader.h"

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
  static constexpr int kExcludedMax = 30;
  static constexpr int kLineSize = 82;        // an 81-character piece and its NUL
  static constexpr int kNameSize = 82;
  static constexpr int kUserRecordSize = 315;

  // Parses the options (everything after argv[0]) and probes for the
  // lock-out data file. Prints nothing.
  Vorplund(int argc, unsigned char** argv);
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

  // Data members, in this order and these widths.
  int16_t handle = -1;
  int16_t status = 0;
  int16_t opt_p = 0;  // > 0 public messages only, < 0 private only, 0 both
  int16_t opt_n = 0;
  int16_t opt_m = 0;
  int16_t excluded_areas[kExcludedMax] = {};
  int16_t excluded_count = 0;
  int16_t opt_r = 0;
  int16_t opt_l = 0;
  int16_t security_level = 0;
  int16_t opt_s = 0;
  int16_t opt_q = 0;
  int16_t opt_i = 0;
  int16_t ignore_level = 0;
  int16_t opt_z = 0;
  int16_t no_lockout_file = -1;  // 0 when VPLOKOUT.DAT or VPLOKOUT.NDX existed at start
  int16_t opt_nobeep = 0;
  int32_t caller_number = 0;
  int32_t user_credits = 0;
  int32_t public_count = 0;
  int32_t private_count = 0;
  int32_t user_number = 0;
  LogReader log_stream;
  char line[kLineSize] = {};
  char caller_name[kNameSize] = {};
  // Whether the name line was read: no name, "EMPTY" included, says that
  // nobody was named.
  bool caller_named = false;
  // Ends in a backslash once a "/d" was given; empty means the current
  // directory. Any length the system takes: the statistics step appends
  // the file name to it.
  std::string display_dir;
  float public_rate = 0.0f;
  float private_rate = 0.0f;
  float total_credits = 0.0f;
  float public_credits = 0.0f;
  float private_credits = 0.0f;
  unsigned char user_record[kUserRecordSize] = {};
  // Set by main for vorplund --dry-run, before Process_Files.
  DryRun dry_run;
  RunFacts facts;
};
