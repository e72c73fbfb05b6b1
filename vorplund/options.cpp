// The option parser: every setting of a run comes from the command line.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <string>

#include "argument_check.h"
#include "ascii.h"
#include "decimal_text.h"
#include "low16_number.h"
#include "run_options.h"

namespace {

// A rate: a decimal number, stored as float32. One beyond its range is held
// at the largest float of its sign (the balance is capped in any case).
float parse_rate(const unsigned char* text) {
  const double value = decimal_value(reinterpret_cast<const char*>(text));
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

void set_display_dir(RunOptions& o, const unsigned char* value) {
  std::string dir = reinterpret_cast<const char*>(value);
  // An empty "/d" (also what "/d DISPLAY" gives) is the current directory,
  // as without "/d": a lone backslash would be the root of the drive.
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  o.display_dir = dir;
}

// An option counter stops at its largest value: wrapping round would turn
// it into its opposite (32768 x "/p" would count private messages only,
// 32768 x "/i10" would lose the exemption).
void count_up(int16_t& counter) {
  if (counter < INT16_MAX) ++counter;
}

enum class Match { kWhole, kPrefix };

struct Option {
  const char* text;
  Match match;
  void (*apply)(RunOptions& o, const unsigned char* value);
  // For a prefix option whose value must have a form: true when it has.
  bool (*value_fits)(const char* value) = nullptr;
};

// Tried in this order; the first entry that matches decides. An argument
// that matches none never reaches a run, as check_arguments refuses it; the
// parser passes over it.
const Option kOptions[] = {
    {"/p", Match::kWhole, [](RunOptions& o, const unsigned char*) { count_up(o.opt_p); }},
    {"/pr", Match::kWhole, [](RunOptions& o, const unsigned char*) { o.opt_p = -2; }},
    // "/n" changes nothing: it is an option so that a command line that
    // gives it still runs.
    {"/n", Match::kWhole, [](RunOptions&, const unsigned char*) {}},
    {"/m", Match::kWhole, [](RunOptions& o, const unsigned char*) { count_up(o.opt_m); }},
    {"/r", Match::kWhole, [](RunOptions& o, const unsigned char*) { count_up(o.opt_r); }},
    {"/l", Match::kWhole, [](RunOptions& o, const unsigned char*) { count_up(o.opt_l); }},
    {"/s", Match::kWhole, [](RunOptions& o, const unsigned char*) { count_up(o.opt_s); }},
    {"/q", Match::kWhole, [](RunOptions& o, const unsigned char*) { count_up(o.opt_q); }},
    {"/z", Match::kWhole, [](RunOptions& o, const unsigned char*) { count_up(o.opt_z); }},
    {"/nobeep", Match::kWhole, [](RunOptions& o, const unsigned char*) { count_up(o.opt_nobeep); }},
    {"/i", Match::kPrefix,
     [](RunOptions& o, const unsigned char* value) {
       o.ignore_level = atol_low16(value);
       count_up(o.opt_i);
     }},
    {"/e", Match::kPrefix,
     [](RunOptions& o, const unsigned char* value) {
       if (o.excluded_areas.size() < RunOptions::kExcludedMax) o.excluded_areas.push_back(atol_low16(value));
     }},
    {"/d", Match::kPrefix, set_display_dir},
    {"/rprv", Match::kPrefix, [](RunOptions& o, const unsigned char* value) { o.private_rate = parse_rate(value); },
     is_whole_decimal},
    {"/rpub", Match::kPrefix, [](RunOptions& o, const unsigned char* value) { o.public_rate = parse_rate(value); },
     is_whole_decimal},
};

// The first entry of the table that `arg` matches, or null.
const Option* find_option(const char* arg) {
  for (const Option& option : kOptions) {
    if (option.match == Match::kWhole ? equal_ignore_case(arg, option.text)
                                      : equal_ignore_case(arg, option.text, std::strlen(option.text)))
      return &option;
  }
  return nullptr;
}

void apply_argument(RunOptions& o, const unsigned char* argument) {
  const Option* option = find_option(reinterpret_cast<const char*>(argument));
  if (option == nullptr) return;
  option->apply(o, option->match == Match::kWhole ? nullptr : argument + std::strlen(option->text));
}

bool is_help_request(const char* arg) {
  return equal_ignore_case(arg, "/?") || equal_ignore_case(arg, "/h") || equal_ignore_case(arg, "/help") ||
         std::strcmp(arg, "-?") == 0;
}

// What is wrong with one argument, or empty when it is an option.
std::string argument_problem(const char* arg) {
  const Option* option = find_option(arg);
  if (option == nullptr) return "unknown option '" + std::string(arg) + "'";
  if (option->value_fits != nullptr && !option->value_fits(arg + std::strlen(option->text)))
    return "'" + std::string(arg) + "': the rate must be a decimal number such as 0.5";
  return "";
}

}  // namespace

ArgumentCheck check_arguments(const std::vector<char*>& args) {
  using Verdict = ArgumentCheck::Verdict;
  // A help request wins over a mistyped neighbour: it is what was asked.
  for (const char* arg : args)
    if (is_help_request(arg)) return {Verdict::kUsage, ""};
  if (args.empty()) return {Verdict::kUsage, ""};
  for (const char* arg : args) {
    std::string problem = argument_problem(arg);
    if (!problem.empty()) return {Verdict::kRefused, problem};
  }
  return {};
}

RunOptions parse_options(int argc, unsigned char** argv) {
  RunOptions options;
  for (int i = 1; i < argc; ++i) apply_argument(options, argv[i]);
  return options;
}

CountRules RunOptions::count_rules() const {
  return {opt_p, opt_m, opt_r, opt_l, excluded_areas.data(), static_cast<int>(excluded_areas.size())};
}
