// The text of vorplund --help.
#pragma once

extern const char kVorplundHelp[];
