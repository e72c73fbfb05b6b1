#include <csignal>
#include <cstdio>
#include <new>
#include <vector>

#include "argument_check.h"
#include "banner.h"
#include "console.h"
#include "dosfile.h"
#include "dry_run.h"
#include "exit_codes.h"
#include "help_text.h"
#include "installed_demo.h"
#include "lock_wait.h"
#include "own_arguments.h"
#include "run_log.h"
#include "show_display_file.h"
#include "vorplund.h"

namespace {

constexpr const char* kProgram = "vorplund";

// The run's argument vector: the program name and the DOS options, none of
// the "--" arguments or their values (a "--log /dev/..." value must not be
// taken for a "/d" option).
std::vector<unsigned char*> dos_argv(char* program, const std::vector<char*>& options) {
  std::vector<unsigned char*> argv{reinterpret_cast<unsigned char*>(program)};
  for (char* option : options) argv.push_back(reinterpret_cast<unsigned char*>(option));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is answered before anything is shown or opened.
  const own_args::Parsed own =
      own_args::parse(argc, argv, {{"--dry-run", false}, {"--show", true}, {"--log", true}});
  if (const int code = own_args::answer(own, kProgram, kVorplundHelp); code >= 0) return code;
  if (own.has("--show")) return show_display_file(own.given.at("--show"));
  const ArgumentCheck check = check_arguments(own.others);
  if (check.verdict == ArgumentCheck::Verdict::kRefused) return own_args::refuse(kProgram, check.problem);
  // Without options, or asked for help the DOS way, the run is the usage
  // screen, and so is its dry run.
  if (check.verdict == ArgumentCheck::Verdict::kUsage) {
    show_usage();
    return exit_code::kUsage;
  }
  const bool dry_run = own.has("--dry-run");
  if (const std::string demo = installed_demo_here(); !demo.empty() && !dry_run) {
    std::fprintf(stderr, "vorplund: %s is the installed demo, which a run would change; copy it first: cp -R %s DIR\n",
                 demo.c_str(), demo.c_str());
    return own_args::kExitCommandLine;
  }
  // A write past a file-size limit then fails with EFBIG and is reported
  // like any failed write, instead of killing the run between two files.
  std::signal(SIGXFSZ, SIG_IGN);
  warn_about_wait_settings();
  con::mirror_messages(kProgram);
  if (dry_run) dosfile::refuse_changes();
  show_banner();
  std::vector<unsigned char*> run_argv = dos_argv(argv[0], own.others);
  RunOptions options = parse_options(static_cast<int>(run_argv.size()) - 1, run_argv.data());
  options.dry_run = dry_run;
  Vorplund* run = new (std::nothrow) Vorplund(options);
  if (run == nullptr) {
    con::cputs("\r\nError: Not enough memory");
    return exit_code::kOutOfMemory;
  }
  int result = run->Process_Files();
  if (result != exit_code::kDone) con::report_unmarked_last_line();
  // A dry run writes no file, the log included.
  if (dry_run)
    show_dry_run_summary(*run, result);
  else if (own.has("--log"))
    append_run_log(own.given.at("--log"), *run, result);
  delete run;
  return result;
}
