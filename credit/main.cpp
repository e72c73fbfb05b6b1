#include <csignal>
#include <new>

#include "banner.h"
#include "console.h"
#include "vorplund.h"

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with EFBIG and is reported
  // like any failed write, instead of killing the run between two files.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) {
    show_usage();
    return 99;
  }
  show_banner();
  Vorplund* run = new (std::nothrow) Vorplund(argc, reinterpret_cast<unsigned char**>(argv));
  if (run == nullptr) {
    con::cputs("\r\nError: Not enough memory");
    return 217;
  }
  int result = run->Process_Files();
  delete run;
  return result;
}
