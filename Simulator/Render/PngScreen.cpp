// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PngScreen.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Cp437.h"

namespace render {

// Paints each pixel of the page once, cell by cell, in the cell's foreground or background colour.
// A font 16 pixels high gives 720 x 400 pixels, so rgb holds 864,000 bytes.
RgbImage RenderScreenImage(const TextScreen &screen, const PsfFont &font, const PngOptions &options) {
  RgbImage image;
  const int cell_h = font.Height();
  image.width = TextScreen::kColumns * kCellWidth;
  image.height = TextScreen::kRows * cell_h;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);

  for (int row = 0; row < TextScreen::kRows; ++row) {
    for (int col = 0; col < TextScreen::kColumns; ++col) {
      const std::uint8_t code = screen.Char(row, col);
      const std::uint8_t attribute = screen.Attribute(row, col);
      const Rgb fg = kVgaPalette[ForegroundIndex(attribute)];
      const Rgb bg = kVgaPalette[BackgroundIndex(attribute, options.blink)];
      const std::uint32_t glyph = font.GlyphForCp437(code);
      for (int y = 0; y < cell_h; ++y) {
        // First byte of this cell's scan line. Row 1, column 2, y 3 with 16-pixel cells is pixel
        // (16 + 3) * 720 + 18 = 13698, byte 41094.
        std::uint8_t *px =
            &image.rgb[((static_cast<std::size_t>(row) * cell_h + y) * image.width + col * kCellWidth) * 3];
        for (int x = 0; x < kCellWidth; ++x) {
          // The ninth dot is blank, except that line graphics continue into it so that
          // horizontal lines join up.
          const int gx = x < 8 ? x : (IsLineGraphic(code) ? 7 : -1);
          // The test of gx comes first, so Pixel is not asked for column -1. At x = 8, code 0xC4
          // repeats column 7, while 'A' gets the background.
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

namespace {

// libpng's and zlib's memory: a failed allocation goes where one of new goes (the program's
// out-of-memory exit), not to libpng's error path, which would report it as a write failure.
png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
  // Follows operator new: the handler has to free memory, throw or end the program, and the
  // allocation is retried after it returns. Null goes back to libpng only when no handler is
  // installed.
  void *p = std::malloc(size);
  while (p == nullptr) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    handler();
    p = std::malloc(size);
  }
  return p;
}

void PngFree(png_structp, png_voidp p) { std::free(p); }

// libpng's message, kept for the caller; the longjmp back is libpng's own.
void PngError(png_structp png, png_const_charp message) {
  *static_cast<std::string *>(png_get_error_ptr(png)) = message;
  // Lands at the setjmp in WritePng. libpng requires that an error handler does not return.
  png_longjmp(png, 1);
}

// Warnings are dropped: they neither stop the write nor reach the caller's *error.
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

// Creates or truncates the file at path, and returns true only once both the flush and the close
// have succeeded. *error is set on failure alone.
bool WritePng(const RgbImage &image, const std::string &path, std::string *error) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  std::string png_message;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &png_message, PngError, PngWarning, nullptr,
                                              PngMalloc, PngFree);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both a failed write struct and a failed info struct; png_destroy_write_struct accepts a
  // null png.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    *error = "libpng could not start";
    return false;
  }
  // A libpng error during the writing below resumes here. file, png and info are set before setjmp
  // and not changed until the writing is done, so their values are still defined after the jump.
  if (setjmp(png_jmpbuf(png))) {
    // Saved first, because the cleanup calls below may change errno.
    const int reason = errno;
    png_destroy_write_struct(&png, &info);
    const bool write_failed = std::ferror(file) != 0 && reason != 0;
    std::fclose(file);
    *error = write_failed ? std::strerror(reason) : "libpng: " + png_message;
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
  // A full disk shows at the flush, or only at the close.
  errno = 0;
  // errno was zeroed just before, so a non-zero reason comes from this flush. ferror also catches
  // an error left on the stream by an earlier write.
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const int reason = errno;
  // Closed even when the flush failed, so the handle is released on every path.
  const bool closed = std::fclose(file) == 0;
  if (!flushed || !closed) *error = std::strerror(!flushed && reason != 0 ? reason : errno);
  return flushed && closed;
}

std::optional<PsfFont> LoadScreenshotFont(const std::string &font_path, std::string *error) {
  auto font = PsfFont::LoadOrDefault(font_path, error);
  // RenderScreenImage reads glyph columns 0 to 7 and makes up the ninth itself, so another width
  // would be cut off or read past its edge.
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

// If the font fails to load, && stops before WritePng opens png_path, so a picture already there
// stays untouched.
bool WriteScreenshot(const TextScreen &screen, const std::string &font_path, const std::string &png_path,
                     const PngOptions &options, std::string *error) {
  const auto font = LoadScreenshotFont(font_path, error);
  return font && WriteScreenshot(screen, *font, png_path, options, error);
}

}  // namespace render
