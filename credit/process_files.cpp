#include "vorplund.h"

// The steps in their fixed order; the first that fails ends the run with
// its result as the exit code.
int16_t Vorplund::Process_Files() {
  if ((status = Read_Tmp_File()) != 0) return status;
  if ((status = Read_Caller_File()) != 0) return status;
  if ((status = Update_User_File()) != 0) return status;
  // A statistics file that cannot be written is reported on the screen but
  // does not fail the run: the credits are already stored.
  if (opt_s > 0) Make_Stats_File();
  quit();
  return 0;
}
