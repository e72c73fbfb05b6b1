#include "install_app.h"

int main(int argc, char** argv) { return run_installer(argc, argv); }
