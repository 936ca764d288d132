/*
 * Checks which window FindShadeWindow picks on a simulated desktop, and the exact bytes of the
 * message for a dialog that did not open. Each case lists windows from the top down. The test
 * creates them in that order, keeps their handles and turns the expected index into a handle to
 * compare.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "shade/shade_link.h"
#include "support/shade/simulated_desktop.h"

namespace tolven {
namespace {

using testing::SimulatedDesktop;

struct Window {
  std::string title;
  bool visible = true;
};

struct FindCase {
  // Becomes the suffix of the test's name, so googletest needs it non-empty, unique and made of
  // letters and digits.
  const char* name;
  std::vector<Window> windows;  // top of the Z order first
  int expected;                 // index into windows, or -1 for none
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindShadeWindowTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindShadeWindowTest, TakesTheHighestWindowWhoseTitleEndsInShade) {
  const FindCase& c = GetParam();
  SimulatedDesktop desktop;
  std::vector<WindowHandle> handles;
  for (const Window& window : c.windows) {
    SimulatedDesktop::NewWindow settings;
    settings.title = window.title;
    settings.visible = window.visible;
    // Each window goes beneath the earlier ones, so list order is Z order; placed on top, the list
    // would end up reversed.
    settings.placement = SimulatedDesktop::Placement::kBottom;
    handles.push_back(desktop.CreateTopLevelWindow(std::move(settings)));
  }
  // The negative index must be caught before the lookup, as handles may be empty.
  const WindowHandle expected = c.expected < 0 ? kNoWindow : handles[c.expected];
  EXPECT_EQ(FindShadeWindow(desktop), expected);
}

// The suffix has 8 bytes, so a title needs at least 9. Hidden and untitled windows still count in
// the index: "m - Shade" after three others is 3.
INSTANTIATE_TEST_SUITE_P(
    Titles, FindShadeWindowTest,
    ::testing::Values(
        FindCase{"NoWindowAtAll", {}, -1}, FindCase{"OnlyTolvensOwnWindow", {{"TOLVEN"}}, -1},
        FindCase{"SuffixAloneIsRefused", {{" - Shade"}}, -1},
        FindCase{"OneByteBeforeTheSuffixIsTaken", {{"x - Shade"}}, 0},
        FindCase{"LowerCaseIsRefused", {{"terrain - shade"}}, -1},
        FindCase{"TrailingSpaceIsRefused", {{"terrain - Shade "}}, -1},
        FindCase{"SuffixInTheMiddleIsRefused", {{"a - Shade b"}}, -1},
        FindCase{"HiddenWindowIsTaken", {{"TOLVEN"}, {"terrain - Shade", false}}, 1},
        FindCase{"WalkPassesOtherWindows", {{"TOLVEN"}, {"Editor"}, {"", false}, {"m - Shade"}}, 3},
        FindCase{"HigherOfTwoShadeWindowsWins", {{"a - Shade"}, {"b - Shade"}}, 0},
        FindCase{"WalkEndsAtTheLastWindow", {{"TOLVEN"}, {" - Shade"}, {"Shade"}}, -1},
        // 名前 - Shade: cp932 bytes before the suffix count like any others.
        FindCase{"Cp932TitleIsTaken", {{"\x96\xbc\x91\x4f - Shade"}}, 0}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST(ShadeDialogTimedOutMessage, NamesTheDialogInJapanese) {
  // Shadeのダイアログ「名前」が開きませんでした
  EXPECT_EQ(ShadeDialogTimedOutMessage(kShadeNameDialogTitle).text,
            "\x53\x68\x61\x64\x65\x82\xcc\x83\x5f\x83\x43\x83\x41\x83\x8d\x83\x4f\x81\x75\x96\xbc"
            "\x91\x4f\x81\x76\x82\xaa\x8a\x4a\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82"
            "\xbd");
}

}  // namespace
}  // namespace tolven
