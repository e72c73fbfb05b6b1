// The one object of a run of vorplund: its options, its steps, and what
// each step returned.
//
// Every step is a virtual method, and the steps call one another only
// through the virtual table. A step takes what the earlier steps found as
// its arguments and returns its result, with the exit code that ends the
// run when it is not kDone; Process_Files hands each result on to the steps
// after it and keeps it in `report`. The object owns no file between
// steps: each step opens what it needs and closes it before it returns.
#pragma once

#include <cstdint>
#include <string>

#include "run_options.h"
#include "step_results.h"

// The results of the steps a run got to, in their order.
struct RunReport {
  WorkFileResult work_file;
  CallersLogResult callers_log;
  CreditResult credit;
  StatsResult stats;
};

class Vorplund {
 public:
  // A run with these options; probes for the lock-out data file. Prints
  // nothing.
  explicit Vorplund(const RunOptions& run_options);
  Vorplund(const Vorplund&) = delete;
  Vorplund& operator=(const Vorplund&) = delete;

  // Virtual operations, in slot order.
  virtual ~Vorplund();
  virtual int16_t Process_Files();
  virtual WorkFileResult Read_Tmp_File();
  virtual CallersLogResult Read_Caller_File(int32_t caller_number);
  virtual CreditResult Update_User_File(const CreditInputs& inputs);
  virtual int32_t convert(const unsigned char* field, int width);
  virtual const unsigned char* convert_back(int32_t value, int width);
  virtual StatsResult Make_Stats_File(const CreditInputs& inputs, const CreditResult& credit);
  virtual void quit();
  // The run's answer for the caller's name: 0 not listed, 1 locked out,
  // else the code of a database that gave no answer.
  virtual int16_t check_lock_out(const std::string& caller_name);

  const RunOptions options;
  // VPLOKOUT.DAT or VPLOKOUT.NDX existed when the run was made: the scan
  // asks check_lock_out, and the screen has a row for its answer.
  const bool lock_out_file_at_start;
  // Filled in by Process_Files as the steps return.
  RunReport report;
};
