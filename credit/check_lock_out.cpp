#include "vorplund.h"

// The database lookup is added with the lock-out library; until then no caller is locked out.
int16_t Vorplund::check_lock_out() { return 0; }
