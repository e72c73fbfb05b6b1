// A wait as the programs' messages give it, in seconds: "30", "2.5", "0.25".
#pragma once

#include <chrono>
#include <string>

std::string seconds_text(std::chrono::milliseconds wait);
