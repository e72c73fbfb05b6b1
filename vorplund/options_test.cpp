/*
 * Runs command lines through the option parser and the check that precedes it, and compares what
 * each makes of them. Parsed options are turned into one line of text that holds just the settings
 * away from their defaults, so a setting changed by mistake fails a case as surely as a missing
 * one. The two sides differ on purpose: the parser passes over an unknown argument and takes the
 * number a rate starts with, while the check refuses both. The 16-bit number conversion behind the
 * levels and areas is tested directly at the end.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "argument_check.h"
#include "argv.h"
#include "low16_number.h"
#include "run_options.h"

namespace {

// The options that differ from a run without any, as "name=value" words.
std::string changed_options(const RunOptions& v) {
  // The words come in the fixed order below, not in that of the arguments: "/RPRV2" before
  // "/rpub-1.25" still shows pub first.
  std::string out;
  auto add = [&out](const char* name, const std::string& value) {
    out += (out.empty() ? "" : " ") + std::string(name) + "=" + value;
  };
  auto flag = [&add](const char* name, int value) {
    // A zero is left out, so "/i0" would show as "i=1" with no level, just like "/i".
    if (value != 0) add(name, std::to_string(value));
  };
  flag("p", v.opt_p);
  flag("m", v.opt_m);
  flag("r", v.opt_r);
  flag("l", v.opt_l);
  flag("s", v.opt_s);
  flag("q", v.opt_q);
  flag("z", v.opt_z);
  flag("nobeep", v.opt_nobeep);
  flag("i", v.opt_i);
  flag("level", v.ignore_level);
  // Asks whether the list is empty, not whether its values are zero, so that the area 0 stored by
  // a bare "/e" shows as "e=0".
  if (!v.excluded_areas.empty()) {
    std::string areas;
    for (const int16_t area : v.excluded_areas) areas += (areas.empty() ? "" : ",") + std::to_string(area);
    add("e", areas);
  }
  if (!v.display_dir.empty()) add("d", v.display_dir);
  // std::to_string writes a float with six decimals, hence "pub=2.500000" for 2.5 in the expected
  // texts.
  if (v.public_rate != 0.0f) add("pub", std::to_string(v.public_rate));
  if (v.private_rate != 0.0f) add("prv", std::to_string(v.private_rate));
  return out;
}

std::string parse(std::vector<std::string> args) {
  // parse_options starts at index 1, so without a program name in front the first option would be
  // skipped.
  args.insert(args.begin(), "vorplund");
  vpltest::Argv argv(std::move(args));
  return changed_options(parse_options(argv.argc(), argv.dos_argv()));
}

struct OptionCase {
  std::vector<std::string> args;
  std::string expected;
};

TEST(Options, ParsesTheCommandLineInTableOrder) {
  // "/pr" sets the counter to -2 and "/p" adds one, so their order matters: "/pr /p" ends at -1,
  // "/p /pr" at -2. For "/i70000" the low 16 bits are 70000 - 65536 = 4464. "/i99999999999" is
  // first held at 2147483647, whose low 16 bits are all ones, which reads as -1.
  const OptionCase cases[] = {
      {{}, ""},
      {{"/x", "s", "-s", "/"}, ""},  // unknown arguments are ignored
      {{"/P", "/NOBEEP", "/RPUB2.5"}, "p=1 nobeep=1 pub=2.500000"},
      {{"/pr"}, "p=-2"},               // a whole match, not "/p"
      {{"/nobeep"}, "nobeep=1"},       // not "/n"
      {{"/rp", "/px", "/sx"}, ""},     // whole options take no value
      {{"/p", "/p"}, "p=2"},
      {{"/pr", "/p"}, "p=-1"},
      {{"/p", "/pr"}, "p=-2"},
      {{"/n", "/m", "/r", "/l", "/s", "/q", "/z"}, "m=1 r=1 l=1 s=1 q=1 z=1"},  // "/n" changes nothing
      {{"/s", "/S"}, "s=2"},
      {{"/i"}, "i=1"},
      {{"/i5x"}, "i=1 level=5"},
      {{"/i5", "/I7"}, "i=2 level=7"},  // the last level holds
      {{"/i70000"}, "i=1 level=4464"},  // low 16 bits
      {{"/i-1"}, "i=1 level=-1"},
      {{"/i 12"}, "i=1 level=12"},           // leading blanks are skipped
      {{"/i99999999999"}, "i=1 level=-1"},   // held at the 32-bit limit
      {{"/i-99999999999"}, "i=1"},           // INT32_MIN keeps 0 in its low bits
      {{"/e"}, "e=0"},
      {{"/e12", "/E3", "/e-4"}, "e=12,3,-4"},
      {{"/dC:\\SF\\DISPLAY"}, "d=C:\\SF\\DISPLAY\\"},
      {{"/dC:\\SF\\DISPLAY\\"}, "d=C:\\SF\\DISPLAY\\"},
      {{"/d"}, ""},             // empty: the current directory, not the root
      {{"/d", "DISPLAY"}, ""},  // "/d DISPLAY" with a blank
      {{"/Ddisplay", "/dother"}, "d=other\\"},
      {{"/rprv.5"}, "prv=0.500000"},
      {{"/rprvx"}, ""},
      {{"/RPRV2", "/rpub-1.25"}, "pub=-1.250000 prv=2.000000"},
      // Rates are decimal numbers and nothing else: the text ends the number
      // where the decimal form ends.
      {{"/rpub0x10"}, ""},
      {{"/rpubinf", "/rprvNAN"}, ""},
      {{"/rpubInfinity"}, ""},
      {{"/rpub1e2", "/rprv+.5E+1x"}, "pub=100.000000 prv=5.000000"},
      {{"/rpub1e", "/rprv2e+"}, "pub=1.000000 prv=2.000000"},
      {{"/rpub 2", "/rprv-.25"}, "pub=2.000000 prv=-0.250000"},
      {{"/rpub.", "/rprv-"}, ""},
      {{"/rpub1.5.5"}, "pub=1.500000"},
      {{"/rpub1e999"}, "pub=" + std::to_string(FLT_MAX)},  // held at the float range
  };
  for (const auto& c : cases) {
    // The expected text does not show which arguments were given, so a failure prints them too.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(parse(c.args), c.expected) << "arguments: " << joined;
  }
}

// A counter stops at its largest value instead of turning round.
TEST(Options, CountersStopAtTheirLargestValue) {
  const auto many = [](std::size_t n, const std::string& arg) { return std::vector<std::string>(n, arg); };
  std::vector<std::string> private_then_public = many(40000, "/p");
  // Starting from -2, the counter needs 32769 of the 40000 "/p" to reach 32767; the rest must
  // leave it there.
  private_then_public.insert(private_then_public.begin(), "/pr");
  // Each count is chosen so that a wrapping 16-bit counter would show: 32768 steps would give
  // -32768, 65536 would give 0 and 65537 would give 1.
  const OptionCase cases[] = {
      {many(32768, "/p"), "p=32767"},
      {private_then_public, "p=32767"},
      {many(32768, "/i10"), "i=32767 level=10"},
      {many(65536, "/q"), "q=32767"},
      {many(65537, "/nobeep"), "nobeep=32767"},
  };
  // Names a failing case by its count and last argument, as printing tens of thousands of them
  // would bury the message.
  for (const auto& c : cases) EXPECT_EQ(parse(c.args), c.expected) << c.args.size() << " x " << c.args.back();
}

TEST(Options, KeepsThirtyExcludedAreas) {
  std::vector<std::string> args;
  // Five more than the list holds: the first 30 stay in the order given, and 31 to 35 are dropped
  // without an error.
  for (int area = 1; area <= 35; ++area) args.push_back("/e" + std::to_string(area));
  std::string expected = "e=";
  for (int area = 1; area <= 30; ++area) expected += (area > 1 ? "," : "") + std::to_string(area);
  EXPECT_EQ(parse(args), expected);
}

TEST(Options, DisplayDirectoryIsKeptWhole) {
  // A long path must not be cut to a fixed size; the one character added is the closing backslash,
  // which the path on the next line already has.
  EXPECT_EQ(parse({"/d" + std::string(300, 'a')}), "d=" + std::string(300, 'a') + "\\");
  EXPECT_EQ(parse({"/dC:\\SF\\DISPLAY\\"}), "d=C:\\SF\\DISPLAY\\");
}

// Before a run: the usage screen, a refusal naming the argument, or a run.
TEST(Options, ArgumentsAreCheckedBeforeARun) {
  using Verdict = ArgumentCheck::Verdict;
  // The problem text is compared whole and is empty unless the verdict is a refusal. Rates are
  // judged more strictly here than by the parser: "/rprv1e" is refused, though parsing alone would
  // read "/rpub1e" as 1. "/i5x" passes, because the level has no form to keep.
  const struct {
    std::vector<std::string> args;
    Verdict verdict;
    std::string problem;
  } cases[] = {
      {{}, Verdict::kUsage, ""},
      {{"/?", "/q"}, Verdict::kUsage, ""},
      {{"/rpub1", "/H"}, Verdict::kUsage, ""},
      {{"/Help"}, Verdict::kUsage, ""},
      {{"-?"}, Verdict::kUsage, ""},
      {{"/x", "/?"}, Verdict::kUsage, ""},  // asked for help: no refusal
      {{"/rpub1", "/rprv-2.5", "/RPUB.5", "/rprv1e2", "/rpub+3.E-1", "/p", "/pr", "/n", "/m", "/r", "/l", "/s",
        "/q", "/z", "/nobeep", "/i", "/i5x", "/e", "/e7", "/d", "/dC:\\SF\\DISPLAY"},
       Verdict::kRun, ""},
      {{"-v"}, Verdict::kRefused, "unknown option '-v'"},
      {{"help"}, Verdict::kRefused, "unknown option 'help'"},
      {{"-rpub1"}, Verdict::kRefused, "unknown option '-rpub1'"},
      {{"/rp"}, Verdict::kRefused, "unknown option '/rp'"},
      {{"/s", "DISPLAY"}, Verdict::kRefused, "unknown option 'DISPLAY'"},
      {{"/qq", "/x"}, Verdict::kRefused, "unknown option '/qq'"},  // the first one is named
      {{"/rpub=1"}, Verdict::kRefused, "'/rpub=1': the rate must be a decimal number such as 0.5"},
      {{"/RPUB 1"}, Verdict::kRefused, "'/RPUB 1': the rate must be a decimal number such as 0.5"},
      {{"/rpub0,5"}, Verdict::kRefused, "'/rpub0,5': the rate must be a decimal number such as 0.5"},
      {{"/rprv"}, Verdict::kRefused, "'/rprv': the rate must be a decimal number such as 0.5"},
      {{"/rprv1e"}, Verdict::kRefused, "'/rprv1e': the rate must be a decimal number such as 0.5"},
      {{"/rpubnan"}, Verdict::kRefused, "'/rpubnan': the rate must be a decimal number such as 0.5"},
      {{"/rpub0x10"}, Verdict::kRefused, "'/rpub0x10': the rate must be a decimal number such as 0.5"},
      {{"/rpub1.5.5"}, Verdict::kRefused, "'/rpub1.5.5': the rate must be a decimal number such as 0.5"},
      {{"/rpub."}, Verdict::kRefused, "'/rpub.': the rate must be a decimal number such as 0.5"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.args;
    words.insert(words.begin(), "vorplund");
    vpltest::Argv argv(std::move(words));
    // check_arguments takes the options without the program name, so the case with no arguments
    // hands it an empty list, which means the usage screen.
    const std::vector<char*> options(argv.argv() + 1, argv.argv() + argv.argc());
    const ArgumentCheck check = check_arguments(options);
    // front() may not be called on an empty vector, so the case without arguments gets a label of
    // its own.
    const std::string first = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(check.verdict, c.verdict) << first;
    EXPECT_EQ(check.problem, c.problem) << first;
  }
}

TEST(AtolLow16, ConvertsDecimalTextToSixteenBits) {
  // 32768 is the first value past the signed 16-bit range and turns into -32768, while 65537 keeps
  // just its lowest bit. In "- 5" the blank after the sign ends the number before a digit is read,
  // giving 0.
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"", 0},        {"abc", 0},     {"12", 12},      {"12x4", 12},        {"  \t-7", -7},
      {"+9", 9},      {"32767", 32767}, {"32768", -32768}, {"65536", 0},    {"65537", 1},
      {"2147483648", -1}, {"- 5", 0}, {"\v\f3", 3},
  };
  for (const auto& c : cases) {
    // The quotes keep an empty text, or one that starts with blanks, visible in a failure.
    EXPECT_EQ(atol_low16(reinterpret_cast<const unsigned char*>(c.text)), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
