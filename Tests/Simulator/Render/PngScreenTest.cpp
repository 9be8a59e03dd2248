// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cstdio>

#include "Render/PngScreen.h"

namespace render {
namespace {

// Checks screenshots of an 80x25 text page pixel by pixel against the font's own glyph bits and
// kVgaPalette. The fixture loads the default console font and fills a page with blanks; tests put
// characters into it, then render it either to a PNG that Decode reads back or straight to an
// image in memory. ExpectCell derives the expected pixels from the same page_ that was rendered,
// so the page must not change between rendering and checking.
struct Decoded {
  png_uint_32 width = 0, height = 0;
  int colour_type = -1, bit_depth = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    // Rows are packed without padding, three bytes a pixel: at width 720, pixel (8, 48) starts at
    // (48 * 720 + 8) * 3 = 103704.
    const std::uint8_t *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

bool Decode(const std::string &path, Decoded *out) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero result, so this must be set before
  // the first read call; the branch then frees what the jump skipped.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // No libpng conversion is requested, so the type and depth are those the file itself declares.
  png_get_IHDR(png, info, &out->width, &out->height, &out->bit_depth, &out->colour_type, nullptr, nullptr, nullptr);
  out->rgb.resize(static_cast<std::size_t>(out->width) * out->height * 3);
  for (png_uint_32 y = 0; y < out->height; ++y) png_read_row(png, &out->rgb[y * out->width * 3], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class PngScreen : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto font = PsfFont::LoadDefault(&error);
    ASSERT_TRUE(font) << error;
    font_ = std::move(*font);
    // A cell is two bytes, character then attribute; the attribute's low half picks the foreground
    // and its high half the background.
    for (int i = 0; i < TextScreen::kBytes; i += 2) {
      page_[i] = ' ';
      page_[i + 1] = 0x07;
    }
  }
  void Put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    // For the last cell, row 24 and column 79, this is 1999 * 2 = 3998.
    page_[(row * 80 + col) * 2] = ch;
    page_[(row * 80 + col) * 2 + 1] = attr;
  }
  // Every pixel of one cell as the font and the attribute say, the 9th column as given.
  void ExpectCell(const Decoded &img, int row, int col, bool ninth_repeats, Rgb fg, Rgb bg) {
    const std::uint8_t code = page_[(row * 80 + col) * 2];
    const std::uint32_t glyph = font_->GlyphForCp437(code);
    int lit = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool on = x < 8 ? font_->Pixel(glyph, x, y) : ninth_repeats && font_->Pixel(glyph, 7, y);
        lit += on;
        ASSERT_TRUE(Same(img.At(col * 9 + x, row * 16 + y), on ? fg : bg))
            << "cell " << row << "," << col << " pixel " << x << "," << y;
      }
    }
    // A blank glyph would match a plain background everywhere and prove nothing about the drawing.
    EXPECT_GT(lit, 0);
  }

  std::optional<PsfFont> font_;
  std::array<std::uint8_t, TextScreen::kBytes> page_{};
};

TEST_F(PngScreen, WritesTheTextPageAt720x400WithGlyphsAndColours) {
  Put(2, 3, 'A', 0x1F);    // white on blue
  Put(3, 0, 0xC4, 0x0E);   // horizontal line, yellow on black
  Put(3, 1, 0xB3, 0x0E);   // vertical line: outside the repeating range
  Put(24, 79, 'Z', 0x4E);  // yellow on red, last cell
  const std::string path = testing::TempDir() + "screen_test.png";
  std::string error;
  ASSERT_TRUE(WriteScreenshot(TextScreen{page_.data()}, "", path, {}, &error)) << error;

  Decoded img;
  ASSERT_TRUE(Decode(path, &img));
  // The pixels are in memory by now, so a later failed check leaves no file behind.
  std::remove(path.c_str());
  // 80 columns of 9 pixels and 25 rows of 16.
  EXPECT_EQ(img.width, 720u);
  EXPECT_EQ(img.height, 400u);
  EXPECT_EQ(img.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(img.bit_depth, 8);

  ExpectCell(img, 2, 3, false, kVgaPalette[15], kVgaPalette[1]);
  ExpectCell(img, 3, 0, true, kVgaPalette[14], kVgaPalette[0]);
  ExpectCell(img, 3, 1, false, kVgaPalette[14], kVgaPalette[0]);
  ExpectCell(img, 24, 79, false, kVgaPalette[14], kVgaPalette[4]);
  // A joined line: the horizontal bar runs through the 9th column into the next cell.
  bool joined = false;
  // Row 3 starts at y = 3 * 16 = 48, and x = 8 is the 9th column of its first cell.
  for (int y = 0; y < 16; ++y) joined |= Same(img.At(8, 48 + y), kVgaPalette[14]);
  EXPECT_TRUE(joined);
}

TEST_F(PngScreen, BlinkBitIsIgnoredOrBrightensTheBackground) {
  // Background bits 0xC are 4 plus the blink bit: ignoring it gives colour 4, using it for
  // brightness gives 12. The blank makes the first pixel background.
  Put(0, 0, ' ', 0xC0);
  const TextScreen screen{page_.data()};
  const auto ignored = RenderScreenImage(screen, *font_, {BlinkBit::kIgnore});
  const auto bright = RenderScreenImage(screen, *font_, {BlinkBit::kBrightBackground});
  EXPECT_TRUE(Same({ignored.rgb[0], ignored.rgb[1], ignored.rgb[2]}, kVgaPalette[4]));
  EXPECT_TRUE(Same({bright.rgb[0], bright.rgb[1], bright.rgb[2]}, kVgaPalette[12]));
}

// The system's reason; the caller names the file (it writes under a temporary name).
TEST_F(PngScreen, UnwritablePathIsReported) {
  std::string error;
  EXPECT_FALSE(WriteScreenshot(TextScreen{page_.data()}, "", "/nonexistent/dir/x.png", {}, &error));
  EXPECT_EQ(error, "No such file or directory");
  // On Linux this device opens normally and fails on writing, so the error arises later than in
  // the case above.
  EXPECT_FALSE(WriteScreenshot(TextScreen{page_.data()}, "", "/dev/full", {}, &error));
  EXPECT_EQ(error, "No space left on device");
}

}  // namespace
}  // namespace render
