// The colour pair that the installer recorded in this program file.
#pragma once

int installed_screen_colour();  // background, 0-15
int installed_text_colour();    // 0-15
