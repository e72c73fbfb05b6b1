// The program `install`: copies `vorplund` into a BBS directory, records the
// screen and text colours in the installed copy and offers to print the
// manual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Exit codes of `install`. A step that succeeded returns kInstalled too:
// the run goes on, and ends with it once every step has.
namespace install_exit {
constexpr int16_t kInstalled = 0;
constexpr int16_t kUsage = 99;
constexpr int16_t kSourceOpen = 201;    // program not found or not readable
constexpr int16_t kTargetCreate = 202;  // target cannot be created or replaced
constexpr int16_t kNoColourBlock = 203; // copied file carries no colour block
constexpr int16_t kCopyFailed = 204;    // a read or write of the copy failed
constexpr int16_t kPathTooLong = 205;   // argument or path does not fit
constexpr int16_t kNoAnswer = 206;      // the input ended at a colour prompt
constexpr int16_t kOutOfMemory = 217;
}  // namespace install_exit

// Every path and argument the run keeps must fit its 80-byte member.
constexpr std::size_t kPathMax = 79;
constexpr std::size_t kNameMax = 8;  // file name without extension
constexpr std::size_t kExtMax = 4;   // extension with its dot

// What the start computes before the Install object exists.
struct InstallPaths {
  std::string prog_name;    // file name part of the first argument
  std::string prog_ext;     // its extension with the dot, or empty
  std::string source_path;  // where the program was found (or the name searched)
  std::string target_path;  // file to create in the target directory
};

// Computes the paths from the two arguments. Returns 0, or kPathTooLong
// after printing which argument or path does not fit.
int16_t compute_paths(const char* program_arg, const char* target_arg, InstallPaths& paths);

class Install final {
 public:
  Install(int argc, char** argv, const InstallPaths& paths);
  ~Install() = default;
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  // The dialogue, the copy, the recording of the colours and the manual
  // question; returns the exit code. Calls quit on success only.
  virtual int16_t install();
  // Closing screen and return to the starting directory.
  virtual void quit();
  // The colour table; waits for a key and clears it again.
  virtual void helpscr();

  unsigned char buffer[40960];
  char start_dir[80];
  char answer = 0;
  char target_arg[80];
  int16_t in_handle = -1;
  int16_t out_handle = -1;
  int16_t record_result = 0;
  int16_t input_len = 0;
  int16_t quiet = 0;
  // A full piece of 40960 bytes does not fit 16 bits, so the count of the
  // last read is kept wider than the other members.
  int32_t nread = 0;
  char input[6];

  InstallPaths paths;
  int16_t screen_color = 0;
  int16_t text_color = 0;

 private:
  int16_t ask_colours();
  int16_t no_answer();
  int16_t ask_colour(int max_chars, const char* prompt, int help_top_row, int16_t highest);
  int16_t copy_program();
  int16_t copy_pieces();
  int16_t record_pair();
  void print_manual();
};

// Decimal text to a 16-bit integer: leading blanks (blank and tab)
// skipped, an optional sign, then digits up to the first other character;
// no digits give 0. Beyond 16 bits the value wraps round. vorplund's
// conversion of option values (atol_low16) differs on purpose: it skips all
// white space and saturates at 32 bits first.
int16_t atoi_wrap16(const unsigned char* text);

// Waits for one key; the scan code of an extended key is consumed with it,
// so it cannot reach the next line input. Returns 0 for an extended key.
int wait_key();

// The colour table with its key prompt, in the window columns 15 to 80,
// rows 10 to 23, where helpscr shows it.
void show_colour_table();

// The two-line notice under the title, each line preceded by "\r\n".
void print_notice();

// The native path of the manual VORPLUND.doc: beside the program being
// installed (`source_path`), else in the current directory, else in the
// installed package's doc directory; empty when there is none.
std::string find_manual(const std::string& source_path);

// The whole run from the command line; `main` returns its result.
int run_installer(int argc, char** argv);
