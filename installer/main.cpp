#include <csignal>

#include "install_app.h"

int main(int argc, char** argv) {
  // Under a file-size limit a write past it would kill the run and leave the
  // half-built copy behind; ignored, it fails with EFBIG, the copy reports it
  // (204) and the unfinished file is removed.
  std::signal(SIGXFSZ, SIG_IGN);
  return run_installer(argc, argv);
}
