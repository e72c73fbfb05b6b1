#include "log_line.h"

#include <array>
#include <climits>
#include <cstring>

#include "ascii.h"
#include "vorplund.h"

void normalise_line(const char* piece, std::size_t size, char* line) {
  // This runs for every line of the caller's block: find the text's end
  // first, so that the copy itself is a simple loop without early exit.
  const void* nul = std::memchr(piece, '\0', size);
  const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - piece) : size;
  std::size_t from = 0;
  while (from < end && piece[from] == ' ') ++from;
  const std::size_t length = end - from;
  for (std::size_t i = 0; i < length; ++i) line[i] = ascii_upper(piece[from + i]);
  line[length >= 2 ? length - 2 : length] = '\0';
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

// The keyword tests look at sets of letters only, so each keyword is a bit
// in one table over all byte values; NUL is in no set.
enum Keyword { kNonPublic, kPrivate, kPublic, kMessage };

constexpr std::array<uint8_t, 256> keyword_letters() {
  const char* keywords[] = {"NON-PUBLIC", "PRIVATE", "PUBLIC", "MESSAGE"};
  std::array<uint8_t, 256> letters{};
  for (int k = 0; k < 4; ++k) {
    for (const char* p = keywords[k]; *p != '\0'; ++p) letters[static_cast<unsigned char>(*p)] |= uint8_t(1u << k);
  }
  return letters;
}

constexpr std::array<uint8_t, 256> kKeywordLetters = keyword_letters();

// The number of characters at the start of text that all occur in the
// keyword (strspn of the text and the keyword).
std::size_t span(const char* text, Keyword keyword) {
  const uint8_t bit = uint8_t(1u << keyword);
  std::size_t n = 0;
  while (kKeywordLetters[static_cast<unsigned char>(text[n])] & bit) ++n;
  return n;
}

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
  std::size_t message_span = span(rest, kMessage);
  if (message_span != 7 && message_span != 8) return {};
  int32_t n = leading_count(line);
  if (rules.opt_m > 0) return rules.opt_p < 0 ? LineCount{LineCount::kPrivate, n} : LineCount{};
  if (rules.opt_m == 0 && rules.opt_p >= 0) return {LineCount::kPublic, n};
  return {};
}

}  // namespace

LineCount classify_line(const char* line, const CountRules& rules) {
  if (span(line, kNonPublic) == 10 && rules.opt_p <= 0) {
    return counts_in_area(line, rules) ? LineCount{LineCount::kPrivate, 1} : LineCount{};
  }
  if (span(line, kPrivate) == 7 && rules.opt_p <= 0) {
    if (!counts_in_area(line, rules) || rules.opt_r > 0) return {};
    return {LineCount::kPrivate, 1};
  }
  if (span(line, kPublic) == 6 && rules.opt_p >= 0) {
    // The text after the keyword and the one character that follows it.
    const char* rest = std::strlen(line) > 7 ? line + 7 : "";
    if (span(rest, kMessage) == 7 && rules.opt_r > 0) return {LineCount::kEndScan, 0};
    return counts_in_area(rest, rules) ? LineCount{LineCount::kPublic, 1} : LineCount{};
  }
  return count_line(line, rules);
}
