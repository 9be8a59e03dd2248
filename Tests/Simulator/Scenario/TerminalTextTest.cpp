// SPDX-License-Identifier: BSD-2-Clause-Patent
// Text made safe for a terminal: what stays, what is escaped, where it is cut.
#include <gtest/gtest.h>

#include "Simulator/Scenario/TerminalText.h"

namespace {

TEST(TerminalText, EscapesControlsAndBytesThatAreNotUtf8) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text, \u00e9 \u2502 \U0001F600", "plain text, \u00e9 \u2502 \U0001F600"},
      {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
      {"a\tb\rc\nd\x7f", "a\\x09b\\x0Dc\\x0Ad\\x7F"},
      {"\u009b2J", "\\u009B2J"},                                // C1 CSI, as UTF-8
      {"\xff\xc3", "\\xFF\\xC3"},                               // not UTF-8; a sequence cut short
      {"\xc0\xaf \xed\xa0\x80", "\\xC0\\xAF \\xED\\xA0\\x80"},  // overlong, surrogate
  };
  for (const auto &c : cases) EXPECT_EQ(sim::TerminalText(c.in), c.out) << c.in;
  EXPECT_EQ(sim::TerminalText("one\ntwo\x1b", std::string::npos, true), "one\ntwo\\x1B");
}

TEST(TerminalText, CutsLongTextAtACharacterBoundary) {
  EXPECT_EQ(sim::TerminalText("abcdef", 6), "abcdef");
  EXPECT_EQ(sim::TerminalText("abcdefg", 6), "abcdef... (7 bytes)");
  // The cut never splits a character: the two-byte one that would cross it goes whole.
  EXPECT_EQ(sim::TerminalText("abcde\u00e9zz", 6), "abcde\u00e9... (9 bytes)");
}

}  // namespace
