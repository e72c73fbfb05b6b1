// Whether the DOS options of a run are fit to run with. A mistyped option
// must never make a run: a run of every default uses up the work file and
// credits nothing, while the batch file sees success.
#pragma once

#include <string>
#include <vector>

struct ArgumentCheck {
  enum class Verdict { kRun, kUsage, kRefused };
  Verdict verdict = Verdict::kRun;
  std::string problem;  // kRefused: what is wrong, naming the argument
};

// `args`: the DOS options, the program's own "--" arguments left out. No
// option at all, or a DOS help request among them ("/?", "/h", "/help" in
// any case, "-?"), is the usage screen. An argument that is no option of
// the table, or a "/rpub" or "/rprv" rate that is not wholly a decimal
// number, is refused.
ArgumentCheck check_arguments(const std::vector<char*>& args);
