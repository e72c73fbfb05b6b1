// The lock-out database's file names, as vorplund opens them and `lockout`
// writes them. On disk they may be spelled in another letter case: both
// programs find them without regard to case.
#pragma once

namespace lockout_db {

inline constexpr char kDataFileName[] = "VPLOKOUT.DAT";   // the names, one record each
inline constexpr char kIndexFileName[] = "VPLOKOUT.NDX";  // the index over them
inline constexpr char kChangeLockName[] = "VPLOKOUT.LCK";  // change_lock.h

}  // namespace lockout_db
