#include "log_line.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "ascii.h"
#include "pieces.h"
#include "vorplund.h"

namespace {

// A line as the tests see it: `size` bytes, no NUL among them. The tests
// compare exact bytes of upper-cased text; a piece's text is looked at in
// place, its small letters taken as capitals through the letter table.
struct Text {
  const char* bytes;
  std::size_t size;
};

// The number of blanks at the start of a piece, eight bytes at a time.
std::size_t leading_blanks(const char* piece, std::size_t size) {
  std::size_t from = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (uint64_t word; size - from >= 8; from += 8) {
      std::memcpy(&word, piece + from, 8);
      const uint64_t other_bytes = word ^ 0x2020202020202020u;  // zero where a blank stands
      if (other_bytes != 0) return from + static_cast<std::size_t>(__builtin_ctzll(other_bytes)) / 8;
    }
  }
  while (from < size && piece[from] == ' ') ++from;
  return from;
}

// Where a piece's text begins and ends: from its first non-blank byte up to
// any NUL, less the last two characters (the CR LF) when at least two are
// there. A piece known to hold no NUL is not searched for one.
template <bool kMayHoldNul>
Text text_of_piece(const char* piece, std::size_t size) {
  std::size_t end = size;
  if (kMayHoldNul) {
    const void* nul = std::memchr(piece, '\0', size);
    if (nul != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
  }
  const std::size_t from = leading_blanks(piece, end);
  const std::size_t length = end - from;
  return {piece + from, length >= 2 ? length - 2 : length};
}

}  // namespace

void normalise_line(const char* piece, std::size_t size, char* line) {
  const Text text = text_of_piece<true>(piece, size);
  for (std::size_t i = 0; i < text.size; ++i) line[i] = ascii_upper(text.bytes[i]);
  line[text.size] = '\0';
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
// in one table over all byte values; NUL is in no set. The table for a
// piece's text has the small letters in the sets of their capitals.
enum Keyword { kNonPublic, kPrivate, kPublic, kMessage };
using LetterTable = std::array<uint8_t, 256>;

constexpr LetterTable keyword_letters(bool small_as_capitals) {
  const char* keywords[] = {"NON-PUBLIC", "PRIVATE", "PUBLIC", "MESSAGE"};
  LetterTable letters{};
  for (int k = 0; k < 4; ++k) {
    for (const char* p = keywords[k]; *p != '\0'; ++p) {
      const auto bit = uint8_t(1u << k);
      letters[static_cast<unsigned char>(*p)] |= bit;
      if (small_as_capitals && *p >= 'A' && *p <= 'Z') letters[static_cast<unsigned char>(*p - 'A' + 'a')] |= bit;
    }
  }
  return letters;
}

constexpr LetterTable kLineLetters = keyword_letters(false);
constexpr LetterTable kPieceLetters = keyword_letters(true);

// The number of characters at the start of text that all occur in the
// keyword (strspn of the text and the keyword).
std::size_t span(Text text, Keyword keyword, const LetterTable& letters) {
  const uint8_t bit = uint8_t(1u << keyword);
  std::size_t n = 0;
  while (n < text.size && (letters[static_cast<unsigned char>(text.bytes[n])] & bit)) ++n;
  return n;
}

Text after(Text text, std::size_t count) {
  return count < text.size ? Text{text.bytes + count, text.size - count} : Text{text.bytes + text.size, 0};
}

// The message-area number: the run of digits at the very end of the text,
// read with atoi. Leading zeros do not change the value, and any eleven
// further digits are past the 32-bit limit already, whatever follows.
bool area_number(Text text, int16_t* area) {
  std::size_t start = text.size;
  while (start > 0 && is_digit(text.bytes[start - 1])) --start;
  if (start == text.size) return false;
  while (start < text.size - 1 && text.bytes[start] == '0') ++start;
  constexpr std::size_t kDigitsMax = 11;
  unsigned char digits[kDigitsMax + 1];
  const std::size_t count = text.size - start < kDigitsMax ? text.size - start : kDigitsMax;
  std::memcpy(digits, text.bytes + start, count);
  digits[count] = '\0';
  *area = atoi(digits);
  return true;
}

bool counts_in_area(Text text, const CountRules& rules) {
  // Without excluded areas only whether there is an area number matters.
  if (rules.excluded_count <= 0) return text.size > 0 && is_digit(text.bytes[text.size - 1]);
  int16_t area = 0;
  if (!area_number(text, &area)) return false;
  for (int i = 0; i < rules.excluded_count; ++i) {
    if (rules.excluded[i] == area) return false;
  }
  return true;
}

// The leading digits as a 32-bit count, held at the largest value when
// there are too many of them.
int32_t leading_count(Text text) {
  int64_t n = 0;
  for (std::size_t i = 0; i < text.size && is_digit(text.bytes[i]); ++i) {
    n = n * 10 + (text.bytes[i] - '0');
    if (n > INT32_MAX) n = INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

LineCount count_line(Text line, const CountRules& rules, const LetterTable& letters) {
  if (rules.opt_r > 0 || rules.opt_l > 0) return {};
  // The first word (before the first blank) must begin with a digit.
  if (line.size == 0 || !is_digit(line.bytes[0])) return {};
  std::size_t blank = 0;
  while (blank < line.size && line.bytes[blank] != ' ') ++blank;
  const Text rest = after(line, blank + 1);
  std::size_t message_span = span(rest, kMessage, letters);
  if (message_span != 7 && message_span != 8) return {};
  int32_t n = leading_count(line);
  if (rules.opt_m > 0) return rules.opt_p < 0 ? LineCount{LineCount::kPrivate, n} : LineCount{};
  if (rules.opt_m == 0 && rules.opt_p >= 0) return {LineCount::kPublic, n};
  return {};
}

constexpr uint8_t bit(Keyword keyword) { return uint8_t(1u << keyword); }

// The message keywords whose letters hold all of the first six characters:
// only these can stand at the start of the text, as the shortest of them
// has six letters. Most lines of a log start with none of them, and are
// then done with after this one look.
uint8_t possible_keywords(Text text, const LetterTable& letters) {
  if (text.size < 6) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.bytes);
  const uint8_t all = letters[p[0]] & letters[p[1]] & letters[p[2]] & letters[p[3]] & letters[p[4]] & letters[p[5]];
  return all & (bit(kNonPublic) | bit(kPrivate) | bit(kPublic));
}

// span(text, keyword) == length, for a possible keyword (its letters hold
// the first six characters): the characters up to `length` are in the
// keyword too, and the one after them is not.
bool span_is(Text text, Keyword keyword, std::size_t length, const LetterTable& letters) {
  if (text.size < length) return false;
  for (std::size_t i = 6; i < length; ++i) {
    if (!(letters[static_cast<unsigned char>(text.bytes[i])] & bit(keyword))) return false;
  }
  return text.size == length || !(letters[static_cast<unsigned char>(text.bytes[length])] & bit(keyword));
}

// Classifies a line whose possible keywords are known.
LineCount classify_with(Text line, uint8_t possible, const CountRules& rules, const LetterTable& letters) {
  if (possible == 0) {
    // Only a count line is left, and its first word begins with a digit.
    if (line.size == 0 || !is_digit(line.bytes[0])) return {};
    return count_line(line, rules, letters);
  }
  if ((possible & bit(kNonPublic)) && span_is(line, kNonPublic, 10, letters) && rules.opt_p <= 0) {
    return counts_in_area(line, rules) ? LineCount{LineCount::kPrivate, 1} : LineCount{};
  }
  if ((possible & bit(kPrivate)) && span_is(line, kPrivate, 7, letters) && rules.opt_p <= 0) {
    if (!counts_in_area(line, rules) || rules.opt_r > 0) return {};
    return {LineCount::kPrivate, 1};
  }
  if ((possible & bit(kPublic)) && span_is(line, kPublic, 6, letters) && rules.opt_p >= 0) {
    // The text after the keyword and the one character that follows it.
    const Text rest = after(line, 7);
    if (rules.opt_r > 0 && span(rest, kMessage, letters) == 7) return {LineCount::kEndScan, 0};
    return counts_in_area(rest, rules) ? LineCount{LineCount::kPublic, 1} : LineCount{};
  }
  return count_line(line, rules, letters);
}

// A piece's text, with what a first look at it tells.
struct Screened {
  Text text;
  uint8_t possible;  // possible_keywords of the text
  bool worth;        // it can count anything at all: a possible keyword, or a digit first
};

// A first look at a piece: most pieces of a log count nothing, and are
// turned away here.
template <bool kMayHoldNul>
[[gnu::always_inline]] inline Screened screen(const char* piece, std::size_t size) {
  const Text text = text_of_piece<kMayHoldNul>(piece, size);
  if (text.size < 6) [[unlikely]] {
    return {text, 0, text.size > 0 && is_digit(text.bytes[0])};
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text.bytes);
  const LetterTable& t = kPieceLetters;
  const uint8_t all = (t[p[0]] & t[p[1]]) & (t[p[2]] & t[p[3]]) & (t[p[4]] & t[p[5]]);
  const auto possible = static_cast<uint8_t>(all & (bit(kNonPublic) | bit(kPrivate) | bit(kPublic)));
  return {text, possible, possible != 0 || is_digit(text.bytes[0])};
}

// The pieces are screened, and only the candidates (about one line in
// three of a log) are classified.
template <bool kMayHoldNul>
BlockTally tally_pieces(const char* data, std::size_t size, bool last, const CountRules& rules) {
  // Plain locals, not the members of the result: they stay in registers.
  std::size_t piece_count = 0;
  int64_t public_count = 0;
  int64_t private_count = 0;
  bool stopped = false;
  const std::size_t bytes = pieces::for_each(data, size, last, [&](const char* piece, std::size_t piece_size) {
    ++piece_count;
    const Screened screened = screen<kMayHoldNul>(piece, piece_size);
    if (!screened.worth) return true;
    const LineCount counted = classify_with(screened.text, screened.possible, rules, kPieceLetters);
    if (counted.kind == LineCount::kPublic) public_count += counted.amount;
    if (counted.kind == LineCount::kPrivate) private_count += counted.amount;
    stopped = counted.kind == LineCount::kEndScan;
    return !stopped;
  });
  return {piece_count, bytes, public_count, private_count, stopped};
}

}  // namespace

LineCount classify_line(const char* line, const CountRules& rules) {
  const Text text{line, std::strlen(line)};
  return classify_with(text, possible_keywords(text, kLineLetters), rules, kLineLetters);
}

BlockTally tally_block(const char* data, std::size_t size, bool last, const CountRules& rules) {
  // A log holds no NUL byte unless it is damaged: its pieces then need not
  // be searched for one one by one.
  if (std::memchr(data, '\0', size) != nullptr) return tally_pieces<true>(data, size, last, rules);
  return tally_pieces<false>(data, size, last, rules);
}
