// A file of the run that would not open.
#pragma once

#include <cstdint>

// Says "\r\nError: <error text>: In Opening <path>!" for the error the
// open left in errno, and why, when the file layer knows (a link it
// refused, a link that leads nowhere); returns `code`, the step's result.
int16_t open_failed(const char* dos_path, int16_t code);
