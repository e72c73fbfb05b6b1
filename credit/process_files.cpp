#include "exit_codes.h"
#include "vorplund.h"

// The steps in their fixed order; the first that fails ends the run with
// its result as the exit code.
int16_t Vorplund::Process_Files() {
  if ((status = Read_Tmp_File()) != exit_code::kDone) return status;
  if ((status = Read_Caller_File()) != exit_code::kDone) return status;
  if ((status = Update_User_File()) != exit_code::kDone) return status;
  // A statistics file that cannot be written is reported on the screen but
  // does not fail the run: the credits are already stored.
  if (opt_s > 0) Make_Stats_File();
  quit();
  return exit_code::kDone;
}
