/*
 * Checks the command line parser by comparing the request or the error text it returns for given
 * argument lists. The cases cover defaults, the ways of spelling an option, modes that need no
 * files, and the wording of errors. Each call to Parse stands alone, so the tests share no state.
 */
#include "cli/cli_arguments.h"

#include <gtest/gtest.h>

namespace tolven::cli {
namespace {

// Takes the vector by value so that a test can pass a braced list directly.
ParseResult Parse(std::vector<std::string> arguments) { return ParseArguments(arguments); }

TEST(CliArguments, DefaultsAreTheDialogs) {
  const ParseResult parsed = Parse({"-o", "out.dxf", "a.mem"});
  // An ASSERT, because the request's fields say little once parsing has failed.
  ASSERT_EQ(parsed.error, "");
  const Request& r = parsed.request;
  EXPECT_EQ(r.mode, Mode::kConvert);
  EXPECT_EQ(r.surface_type, SurfaceType::kFaces);
  EXPECT_EQ(r.density, Density::kEveryPoint);
  // Ratio and sea value are compared as text, so the request holds them as they were typed.
  EXPECT_EQ(r.ratio, "100");
  EXPECT_EQ(r.sea_value, "-9999");
  EXPECT_FALSE(r.name.has_value());
  EXPECT_EQ(r.output, "out.dxf");
  EXPECT_EQ(r.tiles, std::vector<std::string>{"a.mem"});
}

TEST(CliArguments, EveryOptionInEveryGnuSpelling) {
  // In "-qoout.dxf" the flag q is followed by o, which takes the rest, "out.dxf", as its value.
  // After "--" nothing is an option, so "-b.mem" counts as a tile.
  const ParseResult parsed = Parse({"--surface=bezier", "--density", "1/4", "--ratio=115", "--sea",
                                    "0", "--name=", "-qoout.dxf", "a.mem", "--", "-b.mem"});
  ASSERT_EQ(parsed.error, "");
  const Request& r = parsed.request;
  EXPECT_EQ(r.surface_type, SurfaceType::kBezierMesh);
  EXPECT_EQ(r.density, Density::kEveryFourth);
  EXPECT_EQ(r.ratio, "115");
  EXPECT_EQ(r.sea_value, "0");
  ASSERT_TRUE(r.name.has_value());
  EXPECT_EQ(*r.name, "");  // an empty name is a choice, not the default
  EXPECT_TRUE(r.quiet);
  EXPECT_EQ(r.output, "out.dxf");
  EXPECT_EQ(r.tiles, (std::vector<std::string>{"a.mem", "-b.mem"}));

  // "--dens" and "--out" are accepted because each fits one option only; "--s" in the error cases
  // fits both --surface and --sea.
  EXPECT_EQ(Parse({"--dens=1/2", "--out", "-", "a"}).request.density,
            Density::kEverySecond);  // unique prefixes
  EXPECT_EQ(Parse({"--dens=1/2", "--out", "-", "a"}).request.output, "-");
  // Listing needs tiles but no output file.
  EXPECT_EQ(Parse({"--list", "a", "b"}).request.mode, Mode::kList);
  EXPECT_EQ(Parse({"--surface", "faces", "-o", "x", "a"}).request.surface_type,
            SurfaceType::kFaces);
}

TEST(CliArguments, HelpAndVersionNeedNothingElse) {
  EXPECT_EQ(Parse({"--help"}).request.mode, Mode::kHelp);
  EXPECT_EQ(Parse({"-h"}).error, "");
  EXPECT_EQ(Parse({"--version"}).request.mode, Mode::kVersion);
  EXPECT_EQ(Parse({"-V"}).request.mode, Mode::kVersion);
  // A later --list does not replace the help mode.
  EXPECT_EQ(Parse({"--help", "--list"}).request.mode, Mode::kHelp);
}

// Several cases also lack an output file, yet expect the option's own error, which fixes which of
// the two is reported. A short option without its value is named by its long form: "-o" gives
// '--output'.
TEST(CliArguments, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } const kCases[] = {
      {{"-o", "x.dxf"}, "no tile files given"},
      {{"a.mem"}, "no output file given (use -o FILE.dxf, or -o - for standard output)"},
      {{"--surface", "mesh", "-o", "x", "a"}, "--surface must be faces or bezier, not 'mesh'"},
      {{"--density=1/3", "-o", "x", "a"}, "--density must be 1/1, 1/2 or 1/4, not '1/3'"},
      {{"--frobnicate", "a"}, "unknown option '--frobnicate'"},
      {{"-x", "a"}, "unknown option '-x'"},
      {{"--s=1", "a"}, "ambiguous option '--s'"},
      {{"--quiet=yes", "a"}, "option '--quiet' takes no value"},
      {{"a", "-o"}, "option '--output' needs a value"},
      {{"--list"}, "no tile files given"},
  };
  // The whole message is compared, so a change of wording in the parser has to be made here too.
  for (const Case& c : kCases) EXPECT_EQ(Parse(c.arguments).error, c.error);
}

}  // namespace
}  // namespace tolven::cli
