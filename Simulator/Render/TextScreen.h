// A read-only view of the 80 x 25 VGA colour text page (character byte, attribute byte per cell).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_RENDER_TEXT_SCREEN_H_
#define SIMULATOR_RENDER_TEXT_SCREEN_H_

#include <cstdint>

namespace render {

struct TextScreen {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kBytes = kColumns * kRows * 2;

  const std::uint8_t *cells;  // kBytes bytes, row-major, as at 0xB8000

  std::uint8_t Char(int row, int col) const { return cells[(row * kColumns + col) * 2]; }
  std::uint8_t Attribute(int row, int col) const { return cells[(row * kColumns + col) * 2 + 1]; }
};

// The default VGA DAC palette of text mode (attribute colour index -> RGB).
struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kVgaPalette[16] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                                 {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                                 {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                 {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// Bit 7 of an attribute is blink in the VGA's default setup; a still picture either ignores it
// (the visible phase) or, as with blink disabled in the attribute controller, shows it as a
// bright background.
enum class BlinkBit { kIgnore, kBrightBackground };

constexpr int ForegroundIndex(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr int BackgroundIndex(std::uint8_t attribute, BlinkBit blink) {
  return blink == BlinkBit::kBrightBackground ? (attribute >> 4) & 0x0F : (attribute >> 4) & 0x07;
}

}  // namespace render

#endif
