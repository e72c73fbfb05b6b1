// The program's title lines, shown by the usage screen, the banner and the
// closing screen.
#pragma once

// "Vorplund 1.1" and the two notice lines below it (each starting a new line).
void show_title();
// The start screen: the whole screen in the installed colours, title on rows 1-3.
void show_banner();
// The screen for a run without arguments.
void show_usage();
