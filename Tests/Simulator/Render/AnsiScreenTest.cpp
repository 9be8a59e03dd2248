// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <vector>

#include "Render/AnsiScreen.h"

namespace render {
namespace {

// Renders an 80 x 25 text page to terminal text and checks the frame, the characters and the
// colour sequences. Page holds character and attribute byte pairs, blank at first, and View lends
// a pointer into them, so a Page must outlive its view. The tests place cells with Put, split the
// result with Lines and measure it with Width.
struct Page {
  std::array<std::uint8_t, TextScreen::kBytes> bytes{};
  Page() {
    for (int i = 0; i < TextScreen::kBytes; i += 2) {
      bytes[i] = ' ';
      bytes[i + 1] = 0x07;
    }
  }
  void Put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    // Two bytes per cell, row by row: row 24, column 79 is cell 1999, at bytes 3998 and 3999.
    bytes[(row * 80 + col) * 2] = ch;
    bytes[(row * 80 + col) * 2 + 1] = attr;
  }
  TextScreen View() const { return TextScreen{bytes.data()}; }
};

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts code points, which is what a terminal lays out for these characters.
std::size_t Width(const std::string &s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes of U+2502
  // count as one.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(AnsiScreen, PlainPageIsFramedAndShowsCodePage437) {
  Page page;
  page.Put(0, 0, 'H', 0x07);
  page.Put(0, 1, 'i', 0x07);
  page.Put(24, 79, 0xC9, 0x07);  // double-line corner
  page.Put(5, 0, 0x03, 0x07);    // heart
  page.Put(5, 1, 0x00, 0x07);    // NUL shows blank
  page.Put(5, 2, 0x09, 0x07);    // tab shows as its glyph, not as a tab
  const auto lines = Lines(RenderAnsi(page.View(), {AnsiColour::kNone, BlinkBit::kIgnore}));

  ASSERT_EQ(lines.size(), 28u);  // ruler, top border, 25 rows, bottom border
  EXPECT_EQ(lines[0].find_first_not_of(' '), 4u);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(Width(lines[i]), 3u + 1 + 80 + 1) << i;
  // The ruler and the top border come first, so page row r is at lines[r + 2].
  EXPECT_EQ(lines[2], " 0 \u2502Hi" + std::string(78, ' ') + "\u2502");
  EXPECT_EQ(lines[7].substr(0, 6), " 5 \u2502");
  EXPECT_NE(lines[7].find("\u2665 \u25CB"), std::string::npos);
  EXPECT_NE(lines[26].find("\u2554\u2502"), std::string::npos);
  EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
}

TEST(AnsiScreen, AttributeColours) {
  struct Case {
    std::uint8_t attr;
    AnsiColour colour;
    BlinkBit blink;
    const char *sgr;
  };
  // The low four bits are the foreground and the high four the background: 0x1E is colour 14 on
  // colour 1. In 0x9E bit 7 is either dropped, giving background 1 (44), or kept, giving 9 (104).
  const Case cases[] = {
      {0x07, AnsiColour::kBasic16, BlinkBit::kIgnore, "\x1b[37;40m"},
      {0x1E, AnsiColour::kBasic16, BlinkBit::kIgnore, "\x1b[93;44m"},  // yellow on blue
      {0x46, AnsiColour::kBasic16, BlinkBit::kIgnore, "\x1b[33;41m"},  // brown on red
      {0x9E, AnsiColour::kBasic16, BlinkBit::kIgnore, "\x1b[93;44m"},
      {0x9E, AnsiColour::kBasic16, BlinkBit::kBrightBackground, "\x1b[93;104m"},
      {0x1E, AnsiColour::kTrueColour, BlinkBit::kIgnore, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {0x06, AnsiColour::kTrueColour, BlinkBit::kIgnore, "\x1b[38;2;170;85;0;48;2;0;0;0m"},
      {0x1E, AnsiColour::kNone, BlinkBit::kIgnore, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(AttributeSgr(c.attr, {c.colour, c.blink}), c.sgr) << std::hex << int(c.attr);
  }
}

TEST(AnsiScreen, ColourChangesOnlyWhereTheAttributeDoes) {
  Page page;
  page.Put(3, 10, 'A', 0x1E);
  page.Put(3, 11, 'B', 0x1E);
  const auto lines = Lines(RenderAnsi(page.View(), {AnsiColour::kBasic16, BlinkBit::kIgnore}));
  const std::string &row = lines[5];
  // B shares A's attribute and gets no sequence of its own. The 68 spaces are columns 12 to 79,
  // and the reset comes before the border so that the border stays uncoloured.
  EXPECT_EQ(row, " 3 \u2502\x1b[37;40m" + std::string(10, ' ') + "\x1b[93;44mAB\x1b[37;40m" + std::string(68, ' ') +
                     "\x1b[0m\u2502");
}

}  // namespace
}  // namespace render
