#include "log_line.h"

#include <climits>
#include <cstring>

#include "ascii.h"
#include "vorplund.h"

void normalise_line(char* line) {
  for (char* p = line; *p != '\0'; ++p) *p = ascii_upper(*p);
  std::size_t blanks = std::strspn(line, " ");
  std::size_t length = std::strlen(line) - blanks;
  std::memmove(line, line + blanks, length + 1);
  if (length >= 2) line[length - 2] = '\0';
}

void take_name(const char* line, char* name, std::size_t name_size) {
  std::size_t length = std::strlen(line);
  const char* text = length >= 3 ? line + 3 : line;
  std::size_t end = std::strlen(text);
  const char* first_blank = std::strchr(text, ' ');
  const char* second_blank = first_blank ? std::strchr(first_blank + 1, ' ') : nullptr;
  if (second_blank != nullptr) {
    end = static_cast<std::size_t>(second_blank - text);
  } else {
    // The BBS always writes more text after the name; a line without it
    // still names the caller, without its line end.
    if (end > 0 && text[end - 1] == '\n') {
      --end;
      if (end > 0 && text[end - 1] == '\r') --end;
    }
  }
  if (first_blank != nullptr && static_cast<std::size_t>(first_blank - text) < end) {
    std::size_t word_start = static_cast<std::size_t>(first_blank - text) + 1;
    if (end - word_start == 6 && equal_ignore_case(text + word_start, "called", 6)) {
      end = static_cast<std::size_t>(first_blank - text);
    }
  }
  if (end > name_size - 1) end = name_size - 1;
  std::memmove(name, text, end);
  std::memset(name + end, 0, name_size - end);
}

namespace {

std::size_t span(const char* text, const char* keyword) { return std::strspn(text, keyword); }

// The message-area number: the run of digits at the very end of the text.
bool area_number(const char* text, int16_t* area) {
  const char* end = text + std::strlen(text);
  const char* start = end;
  while (start > text && is_digit(start[-1])) --start;
  if (start == end) return false;
  *area = atoi(reinterpret_cast<const unsigned char*>(start));
  return true;
}

bool counts_in_area(const char* text, const CountRules& rules) {
  int16_t area = 0;
  if (!area_number(text, &area)) return false;
  for (int i = 0; i < rules.excluded_count; ++i) {
    if (rules.excluded[i] == area) return false;
  }
  return true;
}

// The leading digits as a 32-bit count, held at the largest value when
// there are too many of them.
int32_t leading_count(const char* text) {
  int64_t n = 0;
  for (; is_digit(*text); ++text) {
    n = n * 10 + (*text - '0');
    if (n > INT32_MAX) n = INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

LineCount count_line(const char* line, const CountRules& rules) {
  if (rules.opt_r > 0 || rules.opt_l > 0) return {};
  // The first word (before the first blank) must begin with a digit.
  if (!is_digit(line[0])) return {};
  const char* blank = std::strchr(line, ' ');
  const char* rest = blank ? blank + 1 : line + std::strlen(line);
  std::size_t message_span = span(rest, "MESSAGE");
  if (message_span != 7 && message_span != 8) return {};
  int32_t n = leading_count(line);
  if (rules.opt_m > 0) return rules.opt_p < 0 ? LineCount{LineCount::kPrivate, n} : LineCount{};
  if (rules.opt_m == 0 && rules.opt_p >= 0) return {LineCount::kPublic, n};
  return {};
}

}  // namespace

LineCount classify_line(const char* line, const CountRules& rules) {
  if (span(line, "NON-PUBLIC") == 10 && rules.opt_p <= 0) {
    return counts_in_area(line, rules) ? LineCount{LineCount::kPrivate, 1} : LineCount{};
  }
  if (span(line, "PRIVATE") == 7 && rules.opt_p <= 0) {
    if (!counts_in_area(line, rules) || rules.opt_r > 0) return {};
    return {LineCount::kPrivate, 1};
  }
  if (span(line, "PUBLIC") == 6 && rules.opt_p >= 0) {
    // The text after the keyword and the one character that follows it.
    const char* rest = std::strlen(line) > 7 ? line + 7 : "";
    if (span(rest, "MESSAGE") == 7 && rules.opt_r > 0) return {LineCount::kEndScan, 0};
    return counts_in_area(rest, rules) ? LineCount{LineCount::kPublic, 1} : LineCount{};
  }
  return count_line(line, rules);
}
