#include "stats_template.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace stats {

namespace {

constexpr std::size_t kLineWidth = 76;  // lines 2 to 21, before the line feed
constexpr std::size_t kTextWidth = 72;  // positions 3 to 74 of a text line
constexpr std::size_t kLabelWidth = 58;
constexpr int kNamePosition = 7;
constexpr std::size_t kNameWidth = 68;
constexpr int kValuePosition = 62;
constexpr std::size_t kValueWidth = 13;

constexpr unsigned char kBell = 0x07;
constexpr unsigned char kUpT = 0xC1;    // bottom-edge T
constexpr unsigned char kDownT = 0xC2;  // top-edge T
constexpr unsigned char kLeftT = 0xC3;  // left-edge T
constexpr unsigned char kRightT = 0xB4;
constexpr unsigned char kCross = 0xC5;

class Builder {
 public:
  constexpr void put(unsigned char byte, std::size_t count = 1) {
    for (std::size_t i = 0; i < count; ++i) screen_.at(size_++) = byte;
  }
  constexpr void text(const char* s) {
    while (*s != '\0') put(static_cast<unsigned char>(*s++));
  }
  constexpr void end_line() { put('\n'); }
  constexpr void border_pairs() {
    for (std::size_t i = 0; i < kLineWidth / 2; ++i) {
      put(kLeftT);
      put(kRightT);
    }
    end_line();
  }
  constexpr void rule(unsigned char fill) {
    put(kLeftT);
    put(kCross);
    put(fill, kTextWidth);
    put(kCross);
    put(kRightT);
    end_line();
  }
  // A framed text line: the text, blanks up to the right border.
  constexpr void framed(const char* s, std::size_t expected_length) {
    if (std::char_traits<char>::length(s) != expected_length) throw "label of the wrong length";
    put(kLeftT);
    put(kRightT);
    text(s);
    put(' ', kTextWidth - expected_length);
    put(kLeftT);
    put(kRightT);
    end_line();
  }
  constexpr void label(const char* s) { framed(s, kLabelWidth); }
  constexpr void blank() { framed("", 0); }
  constexpr Screen finish() const {
    if (size_ != kTemplateSize) throw "template of the wrong size";
    return screen_;
  }

 private:
  Screen screen_{};
  std::size_t size_ = 0;
};

constexpr Screen build_template() {
  Builder b;
  b.put(0x03);
  b.put(kBell, 2);
  b.put(0x05);
  b.put(0x10);
  b.end_line();
  b.put(kDownT, kLineWidth);
  b.end_line();
  b.border_pairs();
  b.rule(kUpT);
  b.framed(" HI", 3);
  b.blank();
  b.label(" You last called on.......................................");
  b.blank();
  b.label(" Number of public messages you left were..................");
  b.label(" Credits per public message...............................");
  b.label(" Your total credits for public messages are...............");
  b.blank();
  b.label(" Number of private messages you left were.................");
  b.label(" Credits per private message..............................");
  b.label(" Your total credits for private messages are..............");
  b.blank();
  b.label(" Your # of uploads received for your total credits is.....");
  b.rule(kDownT);
  b.border_pairs();
  b.put(kUpT, kLineWidth);
  b.end_line();
  const char* notice = " Credits are given for the messages you leave. Thank you for posting!";
  b.text(notice);
  b.put(' ', kLineWidth - std::char_traits<char>::length(notice));
  b.end_line();
  b.put(0x05);
  b.put(0x10);
  b.end_line();
  b.put(0x00);
  return b.finish();
}

// Writes text over the template from the given place, cut to `width`.
void write_over(Screen& screen, int line, int position, const char* text, std::size_t width) {
  std::size_t length = std::strlen(text);
  std::memcpy(screen.data() + offset_of(line, position), text, length < width ? length : width);
}

// Credits are shown whole, truncated toward zero, in full: a figure held
// to 16 bits would tell a caller of 40000 credits 32767. One too long for
// its positions (only absurd rates give one) is shown in exponent form
// rather than cut.
std::string credits_shown(float credits) {
  const double whole = std::trunc(static_cast<double>(credits));
  if (std::isnan(whole) || whole == 0.0) return "0";  // no "-0"
  char text[48];
  std::snprintf(text, sizeof text, "%.0f", whole);
  if (std::strlen(text) > kValueWidth) std::snprintf(text, sizeof text, "%.6g", whole);
  return text;
}

// Rates: at most four significant digits, no trailing zeros or point.
std::string rate_shown(float rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(rate));
  return text;
}

}  // namespace

constexpr Screen kBuilt = build_template();
const Screen stats_template = kBuilt;

std::size_t offset_of(int line, int position) {
  constexpr std::size_t kFirstLine = 6;  // line 1: five bytes and its line feed
  std::size_t start = line == 1 ? 0 : kFirstLine + static_cast<std::size_t>(line - 2) * (kLineWidth + 1);
  return start + static_cast<std::size_t>(position - 1);
}

Screen fill(const Figures& f) {
  Screen screen = stats_template;
  if (f.nobeep) screen[1] = screen[2] = '\n';
  write_over(screen, 5, kNamePosition, f.name, kNameWidth);
  auto value = [&screen](int line, const std::string& text) {
    write_over(screen, line, kValuePosition, text.c_str(), kValueWidth);
  };
  value(7, std::to_string(f.date.month) + "/" + std::to_string(f.date.day) + "/" + std::to_string(f.date.year));
  value(9, std::to_string(f.public_count));
  value(10, rate_shown(f.public_rate));
  value(11, credits_shown(f.public_credits));
  value(13, std::to_string(f.private_count));
  value(14, rate_shown(f.private_rate));
  value(15, credits_shown(f.private_credits));
  value(17, credits_shown(f.total_credits));
  return screen;
}

}  // namespace stats
