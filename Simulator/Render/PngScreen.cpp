// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PngScreen.h"

#include <png.h>

#include <cstdio>

#include "Cp437.h"

namespace render {

// Paints each cell in full, background included, so no pixel keeps the zero that resize gives it.
// The font must be 8 pixels wide, because the loop reads glyph columns 0 to 7 and derives the
// ninth itself.
RgbImage RenderScreenImage(const TextScreen &screen, const PsfFont &font, const PngOptions &options) {
  RgbImage image;
  const int cell_h = font.Height();
  image.width = TextScreen::kColumns * kCellWidth;
  image.height = TextScreen::kRows * cell_h;
  // Widened before multiplying, so the product is not formed in int. With a 16-row font this is
  // 720 * 400 * 3 = 864000 bytes.
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);

  for (int row = 0; row < TextScreen::kRows; ++row) {
    for (int col = 0; col < TextScreen::kColumns; ++col) {
      const std::uint8_t code = screen.Char(row, col);
      const std::uint8_t attribute = screen.Attribute(row, col);
      const Rgb fg = kVgaPalette[ForegroundIndex(attribute)];
      const Rgb bg = kVgaPalette[BackgroundIndex(attribute, options.blink)];
      const std::uint32_t glyph = font.GlyphForCp437(code);
      for (int y = 0; y < cell_h; ++y) {
        // Start of pixel row y of this cell. For row 1, column 2, y 3 and 16-row cells it is ((16
        // + 3) * 720 + 18) * 3 = 41094.
        std::uint8_t *px =
            &image.rgb[((static_cast<std::size_t>(row) * cell_h + y) * image.width + col * kCellWidth) * 3];
        for (int x = 0; x < kCellWidth; ++x) {
          // The ninth dot is blank, except that line graphics continue into it so that
          // horizontal lines join up.
          const int gx = x < 8 ? x : (IsLineGraphic(code) ? 7 : -1);
          // A gx of -1 takes the background without asking the font. For code 0xC4 at x 8, gx is
          // 7, so the dot repeats the eighth.
          const Rgb &c = gx >= 0 && font.Pixel(glyph, gx, y) ? fg : bg;
          *px++ = c.r;
          *px++ = c.g;
          *px++ = c.b;
        }
      }
    }
  }
  return image;
}

bool WritePng(const RgbImage &image, const std::string &path, std::string *error) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test covers both allocations, since info stays null when png is null. The destroy call
  // accepts a null png.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    *error = "libpng could not start";
    return false;
  }
  // libpng reports errors by jumping back here, so this has to be set up before the first call
  // that writes. png, info and file are not changed afterwards, so their values still hold after
  // the jump and can be released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    *error = "libpng failed writing " + path;
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&image.rgb[static_cast<std::size_t>(y) * image.width * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may show up only here. That is why
  // its result decides success.
  const bool closed = std::fclose(file) == 0;
  if (!closed) *error = "cannot finish writing " + path;
  return closed;
}

std::optional<PsfFont> LoadScreenshotFont(const std::string &font_path, std::string *error) {
  auto font = PsfFont::LoadOrDefault(font_path, error);
  // Height is left free because the renderer takes its cell height from the font. An empty font
  // skips this test and is returned with the error that loading has set.
  if (font && font->Width() != 8) {
    *error = (font_path.empty() ? std::string("the console font") : font_path) +
             ": an 8-pixel-wide console font is needed, this one is " + std::to_string(font->Width());
    return std::nullopt;
  }
  return font;
}

bool WriteScreenshot(const TextScreen &screen, const PsfFont &font, const std::string &png_path,
                     const PngOptions &options, std::string *error) {
  return WritePng(RenderScreenImage(screen, font, options), png_path, error);
}

bool WriteScreenshot(const TextScreen &screen, const std::string &font_path, const std::string &png_path,
                     const PngOptions &options, std::string *error) {
  // Loading comes first, so a bad font fails before any PNG file is created or overwritten.
  const auto font = LoadScreenshotFont(font_path, error);
  return font && WriteScreenshot(screen, *font, png_path, options, error);
}

}  // namespace render
