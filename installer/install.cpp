// The dialogue of a run: colours, copy, manual question, closing screen.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "console.h"
#include "dosfile.h"
#include "install_app.h"
#include "refusal_line.h"
#include "services.h"

namespace {

void to_capitals(char* text) {
  for (; *text != '\0'; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

}  // namespace

Install::Install(int argc, char** argv, const InstallPaths& run_paths) : paths(run_paths) {
  std::memset(buffer, 0, sizeof buffer);
  std::memset(start_dir, 0, sizeof start_dir);
  std::memset(input, 0, sizeof input);
  // The start has refused a longer target already; the copy is bounded anyway.
  std::memset(target_arg, 0, sizeof target_arg);
  std::strncpy(target_arg, argv[2], sizeof target_arg - 1);
  for (int i = 3; i < argc; ++i) {
    if (strcasecmp(argv[i], "/q") == 0) quiet = 1;
  }
}

int16_t Install::install() {
  const std::string cwd = dosserv::current_dir();
  if (cwd.size() > kPathMax) {
    con::cprintf("\r\nError: path too long: %s", cwd.c_str());
    return install_exit::kPathTooLong;
  }
  std::memcpy(start_dir, cwd.c_str(), cwd.size() + 1);

  to_capitals(paths.prog_name.data());
  to_capitals(target_arg);
  con::cprintf("\r\nInstalling %s on %s", paths.prog_name.c_str(), target_arg);

  if (const int16_t unanswered = ask_colours(); unanswered != install_exit::kInstalled) return unanswered;
  if (const int16_t failed = copy_program(); failed != install_exit::kInstalled) return failed;

  con::cprintf("\r\n%s is now ready for use.", paths.prog_name.c_str());
  print_manual();
  quit();
  return install_exit::kInstalled;
}

// Both colours; a text colour equal to the screen colour would leave the
// installed program's screen unreadable, so it is asked for again. kInstalled, or
// kNoAnswer when the input ended before both were given.
int16_t Install::ask_colours() {
  screen_color = ask_colour(1, "\r\nEnter screen color number (0-7,?): ", 4, 7);
  if (screen_color < 0) return no_answer();
  for (;;) {
    text_color = ask_colour(2, "\r\nEnter text color number (0-15,?): ", 5, 15);
    if (text_color < 0) return no_answer();
    if (text_color != screen_color) return install_exit::kInstalled;
    con::cprintf("\r\nText color %d on screen color %d cannot be read; choose another.", text_color, screen_color);
  }
}

// End of input is no answer: taking it for Enter (colour 0) would install
// black on black, and asking again would never end.
int16_t Install::no_answer() {
  con::cprintf("\r\nError: no color given (end of input); nothing installed");
  return install_exit::kNoAnswer;
}

// Asks until a number from 0 to `highest` is given; "?" shows the colour
// table first, after which the dialogue continues below its fixed rows.
// -1 when the input ends before a line was entered.
int16_t Install::ask_colour(int max_chars, const char* prompt, int help_top_row, int16_t highest) {
  for (;;) {
    input_len = 0;
    input[0] = static_cast<char>(max_chars + 1);
    con::cputs(prompt);
    con::cgets(input);
    if (con::input_ended()) return -1;
    input_len = static_cast<unsigned char>(input[1]);
    if (input_len > 0 && input[2] == '?') {
      helpscr();
      con::window(1, help_top_row, con::kColumns, con::kRows);
      continue;
    }
    const int16_t value = atoi_wrap16(reinterpret_cast<const unsigned char*>(input + 2));
    if (value >= 0 && value <= highest) return value;
  }
}

void Install::print_manual() {
  con::cprintf("\r\nPrint manual? Y/n: ");
  answer = static_cast<char>(wait_key());
  if (answer == 'n' || answer == 'N') {
    con::cprintf("No");
    return;
  }
  con::cprintf("Yes");
  // Only the program's own manual: every document of the directory the
  // installer happens to run in is nobody's manual.
  const std::string manual = find_manual(paths.source_path);
  if (manual.empty()) {
    con::cprintf("\r\nNo manual (VORPLUND.doc) found beside %s, here or in the installed documents.",
                 paths.prog_name.c_str());
    return;
  }
  // Neither a missing spooler nor a failing one is an error of the
  // installation, but the screen says that nothing was printed, and why.
  if (!dosserv::print_spooler_present()) {
    con::cprintf("\r\nNothing printed: no print spooler (lp) on PATH; print %s yourself.", manual.c_str());
    return;
  }
  const int status = dosserv::print_file(manual);
  if (status < 0) {
    con::report("\r\n%s: Error: %s", manual.c_str(), dosfile::error_text(errno));
    dosfile::say_refusal();
  } else if (status > 0) {
    con::cprintf("\r\nNothing printed: lp ended with %d; print %s yourself.", status, manual.c_str());
  }
}
