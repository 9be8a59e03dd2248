// The text page as the monitor would show it: 9x16 cells, 720 x 400, VGA palette, as PNG.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_RENDER_PNG_SCREEN_H_
#define SIMULATOR_RENDER_PNG_SCREEN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PsfFont.h"
#include "TextScreen.h"

namespace render {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, row-major
};

struct PngOptions {
  BlinkBit blink = BlinkBit::kIgnore;
};

constexpr int kCellWidth = 9;  // the VGA's 9-dot character clock on an 8-wide glyph

// Needs an 8-pixel-wide font; its height sets the cell height (16 gives 720 x 400).
RgbImage RenderScreenImage(const TextScreen &screen, const PsfFont &font, const PngOptions &options);

bool WritePng(const RgbImage &image, const std::string &path, std::string *error);

// The font a screenshot is drawn with: the system's default for an empty path; nothing, with *error,
// when it cannot be read or is not 8 pixels wide.
std::optional<PsfFont> LoadScreenshotFont(const std::string &font_path, std::string *error);

// Renders with that font and writes the PNG; false with *error when the file cannot be written.
bool WriteScreenshot(const TextScreen &screen, const PsfFont &font, const std::string &png_path,
                     const PngOptions &options, std::string *error);

// The whole chain: load the font (the system's default for an empty path), render, write; false with *error on any
// failure.
bool WriteScreenshot(const TextScreen &screen, const std::string &font_path, const std::string &png_path,
                     const PngOptions &options, std::string *error);

}  // namespace render

#endif
