// The sample BBS directory the package installs beside the program
// (<prefix>/share/vorplund/demo for <prefix>/bin/vorplund) is there to be
// copied: a run in it would change the installed files.
#pragma once

#include <string>

// The installed demo directory when the current directory is it, else "".
std::string installed_demo_here();
