// The Linux command line beside the DOS options.
#include "own_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argv.h"

namespace {

// Puts a program name in front, because own_args::parse starts at index 1. The tests read only the
// flags, given and error, which do not point into argv, a local here.
own_args::Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vorplund");
  vpltest::Argv argv(std::move(args));
  return own_args::parse(argv.argc(), argv.argv(), {{"--dry-run", false}, {"--show", true}});
}

TEST(OwnArguments, DoubleDashArgumentsAreOursAndSlashOptionsAreLeftAlone) {
  // "-x" has a single dash, so it passes as a DOS argument and raises no error.
  const own_args::Parsed run = parse({"/s", "--dry-run", "/rpub1", "-x", "/q"});
  EXPECT_TRUE(run.error.empty());
  EXPECT_TRUE(run.has("--dry-run"));
  EXPECT_FALSE(run.help || run.version);

  EXPECT_EQ(parse({"--show", "3.BBS"}).given.at("--show"), "3.BBS");
  EXPECT_EQ(parse({"--show=/srv/bbs/3.BBS"}).given.at("--show"), "/srv/bbs/3.BBS");
  EXPECT_TRUE(parse({"/q", "-h"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

TEST(OwnArguments, WhatIsNotOursIsAnErrorNeverIgnored) {
  // Covers an unknown name, a value given to an option that takes none, a bare "--" (no
  // end-of-options mark here), and a value missing at the end.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--dryrun", "/s"}, "unknown option '--dryrun'"},
      {{"--dry-run=yes"}, "unknown option '--dry-run=yes'"},
      {{"--"}, "unknown option '--'"},
      {{"/s", "--show"}, "--show needs a value"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.args).error, c.error) << c.args[0];
}

}  // namespace
