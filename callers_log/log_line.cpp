#include "log_line.h"

#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cstring>
#include <iterator>

#include "ascii.h"
#include "line_looks.h"
#include "low16_number.h"
#include "piece_tally.h"
#include "pieces.h"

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
// any NUL, else up to its line end. A piece known to hold no NUL is not
// searched for one.
template <bool kMayHoldNul>
Text text_of_piece(const char* piece, std::size_t size) {
  std::size_t end = size - line_end_size(piece, size);
  if (kMayHoldNul) {
    const void* nul = std::memchr(piece, '\0', end);
    if (nul != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
  }
  const std::size_t from = leading_blanks(piece, end);
  return {piece + from, end - from};
}

}  // namespace

bool is_marker_line(const char* piece, std::size_t size) {
  constexpr std::size_t kPrefix = 8;  // "CALLER #"
  const std::size_t end = size - line_end_size(piece, size);
  if (end == size || end < kPrefix + 1) return false;
  if (!equal_ignore_case(piece, "CALLER #", kPrefix)) return false;
  for (std::size_t i = kPrefix; i < end; ++i) {
    if (!is_digit(piece[i])) return false;
  }
  return true;
}

void normalise_line(const char* piece, std::size_t size, char* line) {
  const Text text = text_of_piece<true>(piece, size);
  for (std::size_t i = 0; i < text.size; ++i) line[i] = ascii_upper(text.bytes[i]);
  line[text.size] = '\0';
}

namespace {

constexpr std::size_t kNoBlank = static_cast<std::size_t>(-1);

// The blank in front of the first word "called" (any letter case) that
// stands alone after the text's first word: a blank before it, and a
// blank, a line end or the text's end after it. kNoBlank when there is
// none.
std::size_t blank_before_called(const char* text, std::size_t end) {
  constexpr std::size_t kWord = 6;  // "called"
  for (std::size_t blank = 1; blank + 1 + kWord <= end; ++blank) {
    if (text[blank] != ' ' || !equal_ignore_case(text + blank + 1, "called", kWord)) continue;
    const std::size_t after = blank + 1 + kWord;
    if (after == end || text[after] == ' ' || text[after] == '\r' || text[after] == '\n') return blank;
  }
  return kNoBlank;
}

// Where the name ends in a name line without "called" after its first
// word: at the second blank, else at the line end; a single word followed
// by "called" alone is the name.
std::size_t end_of_name_without_called(const char* text, std::size_t end) {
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
  return end;
}

}  // namespace

void take_name(const char* line, char* name, std::size_t name_size) {
  std::size_t length = std::strlen(line);
  const char* text = length >= 3 ? line + 3 : line;
  std::size_t end = std::strlen(text);
  // A name of three words or more runs up to "called".
  const std::size_t blank = blank_before_called(text, end);
  end = blank != kNoBlank ? blank : end_of_name_without_called(text, end);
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

constexpr uint8_t bit(Keyword keyword) { return uint8_t(1u << keyword); }

constexpr LetterTable keyword_letters(bool small_as_capitals) {
  const char* keywords[] = {"NON-PUBLIC", "PRIVATE", "PUBLIC", "MESSAGE"};
  LetterTable letters{};
  for (Keyword k : {kNonPublic, kPrivate, kPublic, kMessage}) {
    for (const char* p = keywords[k]; *p != '\0'; ++p) {
      letters[static_cast<unsigned char>(*p)] |= bit(k);
      if (small_as_capitals && *p >= 'A' && *p <= 'Z') letters[static_cast<unsigned char>(*p - 'A' + 'a')] |= bit(k);
    }
  }
  return letters;
}

constexpr LetterTable kLineLetters = keyword_letters(false);
constexpr LetterTable kPieceLetters = keyword_letters(true);

// The keyword sets of the character at `i`, none past the end of the text.
// Reads the text's first byte instead of one past its end, so an empty text
// must still point at a byte (see after). The kinds of line in a log follow
// one another at random, so the tests below do without a branch on each
// character.
uint8_t letters_at(Text text, std::size_t i, const LetterTable& letters) {
  const bool inside = i < text.size;
  const uint8_t sets = letters[static_cast<unsigned char>(text.bytes[inside ? i : 0])];
  return inside ? sets : uint8_t{0};
}

// The number of characters at the start of text that all occur in the
// keyword (strspn of the text and the keyword).
std::size_t span(Text text, Keyword keyword, const LetterTable& letters) {
  std::size_t n = 0;
  while (n < text.size && (letters[static_cast<unsigned char>(text.bytes[n])] & bit(keyword))) ++n;
  return n;
}

// The keyword sets of characters from..to-1 together: the sets that hold
// all of them.
uint8_t letters_through(Text text, std::size_t from, std::size_t to, const LetterTable& letters) {
  uint8_t all = 0xFF;
  for (std::size_t i = from; i < to; ++i) all &= letters_at(text, i, letters);
  return all;
}

// The text after its first `count` characters. Nothing left is an empty
// text that still points at a byte, for letters_at.
Text after(Text text, std::size_t count) {
  return count < text.size ? Text{text.bytes + count, text.size - count} : Text{"", 0};
}

// The message-area number: the run of digits at the very end of the text,
// read with atol_low16. Leading zeros do not change the value, and any eleven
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
  *area = atol_low16(digits);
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

// A count line: its first word (the text before the first blank) begins
// with a digit, and the text after the blank with MESSAGE or its plural (a
// span of 7 or 8). The count is the word's leading digits, held at the
// largest 32-bit value when there are too many of them.
LineCount count_line(Text line, const CountRules& rules, const LetterTable& letters) {
  const CountLineGoes goes = count_line_goes(rules);
  if (goes == CountLineGoes::kNowhere) return {};
  if (line.size == 0 || !is_digit(line.bytes[0])) return {};
  int64_t n = 0;
  std::size_t blank = 0;
  for (; blank < line.size && is_digit(line.bytes[blank]); ++blank) {
    n = n * 10 + (line.bytes[blank] - '0');
    if (n > INT32_MAX) n = INT32_MAX;
  }
  while (blank < line.size && line.bytes[blank] != ' ') ++blank;
  // The span of MESSAGE is 7 or 8: the first seven characters are its
  // letters, and not both of the next two.
  const Text rest = after(line, blank + 1);
  const uint8_t first_seven = letters_through(rest, 0, 7, letters);
  const uint8_t next_two = letters_at(rest, 7, letters) & letters_at(rest, 8, letters);
  if ((first_seven & ~next_two & bit(kMessage)) == 0) return {};
  const auto count = static_cast<int32_t>(n);
  return {goes == CountLineGoes::kPrivate ? LineCount::kPrivate : LineCount::kPublic, count};
}

// The message keywords whose letters hold all of the first six characters:
// only these can stand at the start of the text, as the shortest of them
// has six letters. Most lines of a log start with none of them, and are
// then done with after this one look.
uint8_t possible_keywords(Text text, const LetterTable& letters) {
  if (text.size < 6) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.bytes);
  const uint8_t all = (letters[p[0]] & letters[p[1]]) & (letters[p[2]] & letters[p[3]]) & (letters[p[4]] & letters[p[5]]);
  return all & (bit(kNonPublic) | bit(kPrivate) | bit(kPublic));
}

// Classifies a line whose possible keywords are known. The spans of the
// three message keywords are told apart by the characters from the seventh
// on, all looked at before any test is taken: NON-PUBLIC has four more
// letters, PRIVATE one, PUBLIC none.
// Kept out of line: the loop over the many pieces that count nothing stays
// small, and measurably faster for it.
[[gnu::noinline]] LineCount classify_with(Text line, uint8_t possible, const CountRules& rules,
                                          const LetterTable& letters) {
  // A line that begins with a keyword's letters does not begin with a digit.
  if (possible == 0) return count_line(line, rules, letters);
  const uint8_t at6 = letters_at(line, 6, letters);
  const uint8_t at7 = letters_at(line, 7, letters);
  const uint8_t span_ten = possible & letters_through(line, 6, 10, letters) & ~letters_at(line, 10, letters);
  const uint8_t span_seven = possible & at6 & ~at7;
  const uint8_t span_six = possible & ~at6;
  if ((span_ten & bit(kNonPublic)) && rules.opt_p <= 0) {
    return counts_in_area(line, rules) ? LineCount{LineCount::kPrivate, 1} : LineCount{};
  }
  if ((span_seven & bit(kPrivate)) && rules.opt_p <= 0) {
    if (!counts_in_area(line, rules) || rules.opt_r > 0) return {};
    return {LineCount::kPrivate, 1};
  }
  if ((span_six & bit(kPublic)) && rules.opt_p >= 0) {
    // The text after the keyword and the one character that follows it.
    const Text rest = after(line, 7);
    if (rules.opt_r > 0 && span(rest, kMessage, letters) == 7) return {LineCount::kEndScan, 0};
    return counts_in_area(rest, rules) ? LineCount{LineCount::kPublic, 1} : LineCount{};
  }
  return {};
}

}  // namespace

bool plain_rules(const CountRules& rules) { return rules.opt_r <= 0 && rules.excluded_count <= 0; }

CountLineGoes count_line_goes(const CountRules& rules) {
  if (rules.opt_r > 0 || rules.opt_l > 0) return CountLineGoes::kNowhere;
  if (rules.opt_m > 0) return rules.opt_p < 0 ? CountLineGoes::kPrivate : CountLineGoes::kNowhere;
  return rules.opt_m == 0 && rules.opt_p >= 0 ? CountLineGoes::kPublic : CountLineGoes::kNowhere;
}

namespace {

// What classify_with gives, under plain rules, for a line whose possible
// keywords are not none (so it holds six characters or more), worked out
// without a branch: the three kinds of message line and the lines that
// only look like one follow one another at random, and a branch on each
// test is mispredicted on many of them.
[[gnu::always_inline]] inline Counted count_message_line(Text line, uint8_t possible, const CountRules& rules) {
  const uint8_t at6 = letters_at(line, 6, kPieceLetters);
  const uint8_t at7 = letters_at(line, 7, kPieceLetters);
  const uint8_t span_ten = possible & at6 & at7 & letters_through(line, 8, 10, kPieceLetters) &
                           ~letters_at(line, 10, kPieceLetters);
  const uint8_t span_seven = possible & at6 & ~at7;
  const uint8_t span_six = possible & ~at6;
  // The area number's last digit ends the line; a public line holds one
  // after the keyword and the character that follows it.
  return count_keywords((span_ten & bit(kNonPublic)) != 0, (span_seven & bit(kPrivate)) != 0,
                        (span_six & bit(kPublic)) != 0, line.size > 7, is_digit(line.bytes[line.size - 1]),
                        rules.opt_p);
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
  const uint8_t possible = possible_keywords(text, kPieceLetters);
  return {text, possible, possible != 0 || (text.size > 0 && is_digit(text.bytes[0]))};
}

// A marker line is never worth a look: its first six characters, CALLER,
// are the letters of no message keyword, and it does not begin with a
// digit. So only the pieces turned away are asked whether they end the
// block, and of them only those that begin with a C.
inline bool ends_block(const char* piece, std::size_t size) {
  return (piece[0] | 0x20) == 'c' && is_marker_line(piece, size);
}

// Tallies one piece; false when it ends the scan or the block. A piece that
// does not begin a line is only read.
template <bool kMayHoldNul>
[[gnu::always_inline]] inline bool tally_piece(PieceTally& tally, const char* piece, std::size_t size,
                                               bool begins_line) {
  // The screen reads a piece's first byte and its letter tables index
  // within it: a piece is never empty nor longer than a line read gives.
  assert(size >= 1 && size <= pieces::kPieceMax);
  ++tally.pieces;
  if (!begins_line) return true;
  const Screened screened = screen<kMayHoldNul>(piece, size);
  if (!screened.worth) {
    if (!ends_block(piece, size)) [[likely]] return true;
    tally.block_end = piece;
    return false;
  }
  if (tally.plain && screened.possible != 0) {
    const Counted counted = count_message_line(screened.text, screened.possible, tally.rules);
    tally.public_count += counted.public_count;
    tally.private_count += counted.private_count;
    return true;
  }
  const LineCount counted = classify_with(screened.text, screened.possible, tally.rules, kPieceLetters);
  if (counted.kind == LineCount::kPublic) tally.public_count += counted.amount;
  if (counted.kind == LineCount::kPrivate) tally.private_count += counted.amount;
  tally.stopped = counted.kind == LineCount::kEndScan;
  return !tally.stopped;
}

template <bool kMayHoldNul>
BlockTally tally_pieces(const char* data, std::size_t size, bool last, const CountRules& rules) {
  PieceTally tally(rules);
  const std::size_t bytes =
      pieces::for_each(data, size, last, [&](const char* piece, std::size_t piece_size, bool begins_line) {
        return tally_piece<kMayHoldNul>(tally, piece, piece_size, begins_line);
      });
  return tally.result(data, bytes);
}

}  // namespace

PieceTally::PieceTally(const CountRules& count_rules) : rules(count_rules), plain(plain_rules(count_rules)) {}

bool PieceTally::add(const char* piece, std::size_t size, bool begins_line) {
  return tally_piece<false>(*this, piece, size, begins_line);
}

BlockTally PieceTally::result(const char* data, std::size_t bytes) const {
  if (block_end == nullptr) return {pieces, bytes, public_count, private_count, stopped, false};
  return {pieces - 1, static_cast<std::size_t>(block_end - data), public_count, private_count, stopped, true};
}

LineCount classify_line(const char* line, const CountRules& rules) {
  const Text text{line, std::strlen(line)};
  return classify_with(text, possible_keywords(text, kLineLetters), rules, kLineLetters);
}

namespace {

TallyScan fastest_tally_scan() { return has_tally_scan(TallyScan::kLines) ? TallyScan::kLines : TallyScan::kPieces; }

}  // namespace

bool has_tally_scan(TallyScan scan) { return scan == TallyScan::kPieces || has_line_looks(); }

BlockTally tally_block_with(TallyScan scan, const char* data, std::size_t size, bool last, const CountRules& rules) {
  // A log holds no NUL byte unless it is damaged: its pieces then need not
  // be searched for one one by one. The line-at-a-time way tells on the
  // way whether there is one.
  if (scan != TallyScan::kPieces && plain_rules(rules)) {
    if (const std::optional<BlockTally> tally = tally_by_looks(data, size, last, rules)) return *tally;
    return tally_pieces<true>(data, size, last, rules);
  }
  if (std::memchr(data, '\0', size) != nullptr) return tally_pieces<true>(data, size, last, rules);
  return tally_pieces<false>(data, size, last, rules);
}

BlockTally tally_block(const char* data, std::size_t size, bool last, const CountRules& rules) {
  static const TallyScan fastest = fastest_tally_scan();
  return tally_block_with(fastest, data, size, last, rules);
}
