// The one object of a run of vorplund: its options, its steps, and what
// each step returned.
//
// Every step is a virtual method, and the steps call one another only
// through the virtual table. A step takes what the earlier steps found as
// its arguments and returns its result, with the exit code that ends the
// run when it is not kDone; Process_Files passes each result on to the
// steps after it and keeps it in `report`. The callers-log scan alone still
// works on members of the object. The object owns no file between steps:
// each step opens what it needs and closes it before it returns.
#pragma once

#include <cstdint>

#include "run_options.h"
#include "step_results.h"

// What the callers-log scan found, beside its counts: for the dry run's
// summary and the run's log line.
struct RunFacts {
  bool messages_counted = false;  // the callers-log scan ended and its counts hold
};

// The results of the steps a run got to, in their order.
struct RunReport {
  WorkFileResult work_file;
  CreditResult credit;
  StatsResult stats;
};

class Vorplund {
 public:
  static constexpr int kNameSize = 82;

  // A run with these options; probes for the lock-out data file. Prints
  // nothing.
  explicit Vorplund(const RunOptions& run_options);
  Vorplund(const Vorplund&) = delete;
  Vorplund& operator=(const Vorplund&) = delete;

  // Virtual operations, in slot order.
  virtual ~Vorplund();
  virtual int16_t Process_Files();
  virtual WorkFileResult Read_Tmp_File();
  virtual int16_t Read_Caller_File();
  virtual CreditResult Update_User_File(const CreditInputs& inputs);
  virtual int32_t convert(const unsigned char* field, int width);
  virtual const unsigned char* convert_back(int32_t value, int width);
  virtual StatsResult Make_Stats_File(const CreditInputs& inputs, const CreditResult& credit);
  virtual void quit();
  virtual int16_t check_lock_out();

  const RunOptions options;

  // The callers-log scan works on these members: it reads the caller
  // number and the counting options, and leaves the caller's name and the
  // counts.
  const int16_t opt_p;
  const int16_t opt_m;
  const int16_t opt_r;
  const int16_t opt_l;
  const int16_t* const excluded_areas;
  const int excluded_count;
  int16_t handle = -1;
  int16_t no_lockout_file = -1;  // 0 when VPLOKOUT.DAT or VPLOKOUT.NDX existed at start
  int32_t caller_number = 0;
  int32_t public_count = 0;
  int32_t private_count = 0;
  char caller_name[kNameSize] = {};
  // Whether the name line was read: no name, "EMPTY" included, says that
  // nobody was named.
  bool caller_named = false;
  RunFacts facts;

  // Filled in by Process_Files as the steps return.
  RunReport report;
};

// The scan's caller and counts, as the later steps take them.
CallerMessages counted_messages(const Vorplund& run);
