/*
 * Runs a table of byte strings through IsValidUtf8 and TerminalText, comparing both results with
 * the expected ones. Control characters in valid text come out as visible escapes, malformed bytes
 * as U+FFFD, and other characters unchanged. Every output is then checked again, independently of
 * its expected text, for valid UTF-8 and for raw control bytes.
 */
#include "text/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tolven {
namespace {

// The two expectations are independent: "\x1b[2J" is valid UTF-8 and is still shown changed.
struct TerminalCase {
  const char* name;
  // A std::string can hold a zero byte; the Nul case passes its length 3, as the literal alone
  // would end after "a".
  std::string text;
  bool valid;         // IsValidUtf8
  std::string shown;  // TerminalText
};

class TerminalTextTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTextTest, ShowsValidTextAndEscapesOrReplacesTheRest) {
  const TerminalCase& c = GetParam();
  EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  const std::string shown = TerminalText(c.text);
  EXPECT_EQ(shown, c.shown);
  EXPECT_TRUE(IsValidUtf8(shown));  // whatever went in, what is printed is UTF-8
  // C1 controls slip past this loop, since both of their bytes are above 0x7F; the C1Control row
  // covers them.
  for (const char byte : shown) {
    EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << c.name;
  }
}

// A cut sequence that began correctly gives one U+FFFD, as E5 8C does. In E0 80 AF the second byte
// is already not allowed after E0, so each of the three bytes gets its own. Some literals are
// split because a hex escape takes in every hex digit that follows: "\x9b31m" would read 9b31 as
// one value.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalTextTest,
    ::testing::Values(
        TerminalCase{"Ascii", "533945.mem", true, "533945.mem"},
        TerminalCase{"Empty", "", true, ""},
        TerminalCase{"Japanese", "北尾根\u3000", true, "北尾根\u3000"},
        TerminalCase{"FourByte", "\U0001F5FB", true, "\U0001F5FB"},
        TerminalCase{"BackslashKept", "C:\\tiles\\", true, "C:\\tiles\\"},
        TerminalCase{"Escape", "\x1b[2J", true, "\\x1b[2J"},
        TerminalCase{"Nul", std::string("a\0b", 3), true, "a\\x00b"},
        TerminalCase{"LineBreaksAndTab", "a\r\n\tb", true, "a\\x0d\\x0a\\x09b"},
        TerminalCase{"Delete", "\x7f", true, "\\x7f"},
        TerminalCase{"C1Control",
                     "\xc2\x9b"
                     "31m",
                     true, "\\u009b31m"},
        TerminalCase{"NoBreakSpaceKept", "\xc2\xa0", true, "\xc2\xa0"},
        TerminalCase{"StrayContinuation", "a\x80z", false, "a\ufffdz"},
        TerminalCase{"Latin1", "caf\xe9", false, "caf\ufffd"},
        // The last ten bytes of a path can begin inside a character: "…根.mem" cut to "\xb9.mem".
        TerminalCase{"CutAtTheStart",
                     "\xa0\xb9"
                     "533945.mem",
                     false, "\ufffd\ufffd533945.mem"},
        TerminalCase{"CutAtTheEnd", "\xe5\x8c", false, "\ufffd"},
        TerminalCase{"Overlong", "\xc0\xaf", false, "\ufffd\ufffd"},
        TerminalCase{"OverlongThreeByte", "\xe0\x80\xaf", false, "\ufffd\ufffd\ufffd"},
        TerminalCase{"Surrogate", "\xed\xa0\x80", false, "\ufffd\ufffd\ufffd"},
        TerminalCase{"BeyondUnicode", "\xf4\x90\x80\x80", false, "\ufffd\ufffd\ufffd\ufffd"},
        TerminalCase{"NeverALead", "\xff\xfe", false, "\ufffd\ufffd"},
        TerminalCase{"BrokenThenValid",
                     "\xe5\x8c"
                     "a",
                     false, "\ufffda"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tolven
