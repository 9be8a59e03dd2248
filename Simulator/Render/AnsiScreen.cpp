// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "AnsiScreen.h"

#include "Cp437.h"

namespace render {
namespace {

// VGA numbers its colours blue-green-red, ANSI red-green-blue.
constexpr int kVgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr const char *kReset = "\x1b[0m";
constexpr const char *kGutter = "   ";

// The low three bits pick the hue and index 8 and up moves to the bright range, so index 12 gives
// 90 + 1 = "91" as a foreground and "101" as a background.
std::string Basic(int index, bool background) {
  const int base = background ? (index < 8 ? 40 : 100) : (index < 8 ? 30 : 90);
  return std::to_string(base + kVgaToAnsi[index & 7]);
}

std::string True(int index, bool background) {
  const Rgb &c = kVgaPalette[index];
  return std::string(background ? "48;2;" : "38;2;") + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
         std::to_string(c.b);
}

void AppendBorder(std::string &out, const char *left, const char *right) {
  out += kGutter;
  out += left;
  for (int col = 0; col < TextScreen::kColumns; ++col) out += "\u2500";
  out += right;
  out += '\n';
}

}  // namespace

// White on blue, 0x1F, becomes "\x1b[97;44m" in the 16-colour mode. Both colours are set in each
// sequence, so the result never depends on what was selected before.
std::string AttributeSgr(std::uint8_t attribute, const AnsiOptions &options) {
  const int fg = ForegroundIndex(attribute);
  const int bg = BackgroundIndex(attribute, options.blink);
  switch (options.colour) {
    case AnsiColour::kNone: return {};
    case AnsiColour::kBasic16: return "\x1b[" + Basic(fg, false) + ";" + Basic(bg, true) + "m";
    case AnsiColour::kTrueColour: return "\x1b[" + True(fg, false) + ";" + True(bg, true) + "m";
  }
  return {};
}

std::string RenderAnsi(const TextScreen &screen, const AnsiOptions &options) {
  std::string out;
  out.reserve(16 * 1024);

  // Tens of the column number above the frame, so a cell is easy to locate.
  out += kGutter;
  // Gutter plus this blank make four columns, as wide as a row number, its space and the frame, so
  // the digit for column 0 stands right above the first cell.
  out += ' ';
  for (int col = 0; col < TextScreen::kColumns; ++col) {
    out += col % 10 == 0 ? static_cast<char>('0' + col / 10) : ' ';
  }
  out += '\n';
  AppendBorder(out, "\u250C", "\u2510");

  const bool coloured = options.colour != AnsiColour::kNone;
  for (int row = 0; row < TextScreen::kRows; ++row) {
    if (row < 10) out += ' ';
    out += std::to_string(row);
    out += " \u2502";
    // No attribute byte equals -1, so each row's first cell selects its colours again after the
    // reset that ended the row before.
    int current = -1;
    for (int col = 0; col < TextScreen::kColumns; ++col) {
      const std::uint8_t attribute = screen.Attribute(row, col);
      // A sequence goes out just where the attribute changes, which keeps runs of one colour
      // short.
      if (coloured && attribute != current) {
        out += AttributeSgr(attribute, options);
        current = attribute;
      }
      AppendUtf8(out, Cp437ToUnicode(screen.Char(row, col)));
    }
    // Resetting before the right-hand frame keeps the last cell's background out of the border and
    // the line end.
    if (coloured) out += kReset;
    out += "\u2502\n";
  }
  AppendBorder(out, "\u2514", "\u2518");
  return out;
}

}  // namespace render
