// The commands of `lockout`. Each returns the program's exit code.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace lockout {

using Operands = std::vector<std::string>;

int command_create(const Operands& operands);
int command_add(const Operands& operands);
int command_remove(const Operands& operands);
int command_import(const Operands& operands);
int command_recover(const Operands& operands);
int command_list(const Operands& operands);
int command_check(const Operands& operands);
int command_verify(const Operands& operands);
int command_repair(const Operands& operands);

// The message for a directory without a database.
std::string no_database_text();

// Runs the command of a parsed command line (in the database's directory).
int run_command(const CommandLine& line);

}  // namespace lockout
