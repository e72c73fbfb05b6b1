// Rate texts, read the way the DOS runtime read a decimal number.
#pragma once

// The longest prefix of `text` of the form: blanks, an optional sign,
// digits, an optional point and digits, and an optional exponent (e or E,
// an optional sign, at least one digit), as a number; 0 when it holds no
// digit. Nothing else is a number: "0x10" reads as 0 (the text ends at the
// x), "inf" and "nan" as 0. A value beyond the double range gives
// HUGE_VAL of its sign, as the standard conversion does.
double decimal_value(const char* text);

// True when all of `text` is one decimal number of that form, with no blank
// before it and nothing after it: what a rate given on the command line
// must be ("0.5", "-2", "1e2", ".5"; not "", "0,5", "=1" or "1x").
bool is_whole_decimal(const char* text);
