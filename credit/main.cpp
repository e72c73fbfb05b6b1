#include <csignal>
#include <cstring>
#include <new>

#include "banner.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "help_text.h"
#include "own_arguments.h"
#include "show_display_file.h"
#include "vorplund.h"

namespace {

// The arguments the real run gets: all but --dry-run (any other "--"
// argument has ended the program before the run).
int run_argument_count(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) count += std::strcmp(argv[i], "--dry-run") != 0 ? 1 : 0;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  // The "--" arguments are answered before anything is shown or opened.
  const own_args::Parsed own = own_args::parse(argc, argv, {{"--dry-run", false}, {"--show", true}});
  if (const int code = own_args::answer(own, "vorplund", kVorplundHelp); code >= 0) return code;
  if (own.has("--show")) return show_display_file(own.given.at("--show"));
  // A write past a file-size limit then fails with EFBIG and is reported
  // like any failed write, instead of killing the run between two files.
  std::signal(SIGXFSZ, SIG_IGN);
  // Without options the run is the usage screen, and so is its dry run.
  if (run_argument_count(argc, argv) == 0) {
    show_usage();
    return exit_code::kUsage;
  }
  const bool dry_run = own.has("--dry-run");
  if (dry_run) dosfile::refuse_changes();
  show_banner();
  Vorplund* run = new (std::nothrow) Vorplund(argc, reinterpret_cast<unsigned char**>(argv));
  if (run == nullptr) {
    con::cputs("\r\nError: Not enough memory");
    return exit_code::kOutOfMemory;
  }
  run->dry_run.on = dry_run;
  int result = run->Process_Files();
  if (dry_run) show_dry_run_summary(*run, result);
  delete run;
  return result;
}
