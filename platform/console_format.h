// printf-style formatting for the console, keeping apart what the program
// wrote and what came from outside it.
//
// The format's own text is the program's: its "\r", "\n", "\b" and bell
// move the cursor or ring. The text of a %s or %c argument (a caller's name
// from the callers log, a path) is shown as it stands: a control byte in it
// is a character on the screen (its CP437 glyph), never acted on, so that a
// name cannot move the cursor, rewrite a line or ring the bell.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>

namespace con_detail {

// Receives each piece: its bytes, and whether they are an argument's text.
using PieceSink = std::function<void(const char* text, std::size_t size, bool from_argument)>;

// Formats `format` with `args` as vsnprintf does (flags, width, precision
// and the length modifiers hh, h, l, ll, z, j, t; no '*'), handing each
// piece to `sink`. Returns the length of the whole text, or -1 for a
// conversion it does not know (nothing of it is written).
int format_pieces(const char* format, va_list args, const PieceSink& sink);

}  // namespace con_detail
