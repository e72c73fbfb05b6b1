#pragma once
// The table of targets and the table of measured commands.

#include <iosfwd>

#include "suite.h"

namespace bench {

// Returns true when every target that could be measured passed.
bool print_report(const Suite& suite, std::ostream& out);

// nproc, CPU model, memory and kernel, one line each.
void print_machine(std::ostream& out);

} // namespace bench
