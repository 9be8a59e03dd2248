// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Render/Cp437.h"
#include "Render/PsfFont.h"

namespace render {
namespace {

void Le32(std::vector<std::uint8_t> &v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// Three 8x16 glyphs: 0 empty, 1 a left bar, 2 a top line; glyph 1 shows 'A' and U+0391,
// glyph 2 shows '?' and owns a two-character sequence that must not be taken as a mapping.
std::vector<std::uint8_t> Glyphs() {
  std::vector<std::uint8_t> g(3 * 16, 0);
  for (int y = 0; y < 16; ++y) g[16 + y] = 0x80;
  g[32] = 0xFF;
  return g;
}

std::vector<std::uint8_t> Psf2() {
  std::vector<std::uint8_t> f = {0x72, 0xB5, 0x4A, 0x86};
  Le32(f, 0);
  Le32(f, 32);
  Le32(f, 1);
  Le32(f, 3);
  Le32(f, 16);
  Le32(f, 16);
  Le32(f, 8);
  const auto g = Glyphs();
  f.insert(f.end(), g.begin(), g.end());
  f.push_back(0xFF);
  for (std::uint8_t b : {0x41, 0xCE, 0x91, 0xFF}) f.push_back(b);
  for (std::uint8_t b : {0x3F, 0xFE, 0x42, 0x43, 0xFF}) f.push_back(b);
  return f;
}

std::vector<std::uint8_t> Psf1() {
  std::vector<std::uint8_t> f = {0x36, 0x04, 0x02, 16};
  auto g = Glyphs();
  g.resize(256 * 16, 0);
  f.insert(f.end(), g.begin(), g.end());
  auto u16 = [&](std::uint16_t x) {
    f.push_back(x & 0xFF);
    f.push_back(x >> 8);
  };
  u16(0xFFFF);
  u16(0x41), u16(0x391), u16(0xFFFF);
  u16(0x3F), u16(0xFFFE), u16(0x42), u16(0x43), u16(0xFFFF);
  for (int i = 3; i < 256; ++i) u16(0xFFFF);
  return f;
}

TEST(PsfFont, ParsesBothFormatsWithTheirUnicodeTables) {
  for (const auto &bytes : {Psf1(), Psf2()}) {
    std::string error;
    const auto font = PsfFont::Parse(bytes, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->Width(), 8);
    EXPECT_EQ(font->Height(), 16);
    EXPECT_EQ(font->GlyphForUnicode(U'A'), 1u);
    EXPECT_EQ(font->GlyphForUnicode(U'\u0391'), 1u);
    EXPECT_EQ(font->GlyphForUnicode(U'?'), 2u);
    EXPECT_FALSE(font->GlyphForUnicode(U'B'));  // only part of a sequence
    EXPECT_EQ(font->GlyphForCp437('A'), 1u);
    EXPECT_EQ(font->GlyphForCp437(0xC9), 2u);  // missing: the '?' glyph
    EXPECT_TRUE(font->Pixel(1, 0, 15));
    EXPECT_FALSE(font->Pixel(1, 1, 15));
    EXPECT_TRUE(font->Pixel(2, 7, 0));
    EXPECT_FALSE(font->Pixel(2, 7, 1));
  }
}

TEST(PsfFont, RejectsDamagedFiles) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char *message;
  };
  auto truncated = Psf2();
  truncated.resize(32 + 40);
  auto bad_charsize = Psf2();
  bad_charsize[20] = 17;
  // A 48-byte file whose glyph table starts at 0xFFFFFFF0: its end wraps around in a 32-bit size_t.
  std::vector<std::uint8_t> wrapping = {0x72, 0xB5, 0x4A, 0x86};
  for (std::uint32_t field : {0u, 0xFFFFFFF0u, 0u, 2u, 16u, 16u, 8u}) Le32(wrapping, field);
  wrapping.resize(48, 0);
  auto past_end = Psf2();
  past_end[8] = 0, past_end[9] = 0, past_end[10] = 0, past_end[11] = 0x80;  // glyphs at 2 GiB
  const Case cases[] = {{{'h', 'e', 'l', 'l', 'o'}, "not a PSF console font"},
                        {truncated, "font file is truncated"},
                        {wrapping, "font file is truncated"},
                        {past_end, "font file is truncated"},
                        {bad_charsize, "malformed PSF2 header"}};
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(PsfFont::Parse(c.bytes, &error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(PsfFont, LoadsGzippedFilesAndNamesTheFileOnError) {
  const std::string path = testing::TempDir() + "psf_fixture.psf.gz";
  const auto bytes = Psf2();
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, bytes.data(), bytes.size());
  gzclose(out);

  std::string error;
  const auto font = PsfFont::Load(path, &error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->GlyphCount(), 3u);
  std::remove(path.c_str());

  EXPECT_FALSE(PsfFont::Load(path, &error));
  EXPECT_NE(error.find(path), std::string::npos);
}

// Whatever a file inflates to is bounded: a gzip bomb and an endless device are refused, not read.
TEST(PsfFont, RefusesFilesThatInflatePastTheLimit) {
  const std::string bomb = testing::TempDir() + "psf_bomb.psf.gz";
  gzFile out = gzopen(bomb.c_str(), "wb9");
  ASSERT_NE(out, nullptr);
  auto bytes = Psf2();
  bytes.resize(PsfFont::kMaxFontBytes + 1, 0);
  gzwrite(out, bytes.data(), bytes.size());
  gzclose(out);
  for (const std::string &path : {bomb, std::string("/dev/zero")}) {
    std::string error;
    EXPECT_FALSE(PsfFont::Load(path, &error));
    EXPECT_EQ(error, path + ": font larger than 4 MiB (uncompressed); a console font is a few KiB");
  }
  std::remove(bomb.c_str());
}

TEST(PsfFont, MissingGlyphsComeFromASecondFontOfTheSameSize) {
  std::string error;
  auto font = PsfFont::Parse(Psf2(), &error);
  auto other = Psf2();
  other[other.size() - 9] = 'C';  // the second font's glyph 1 shows 'C' instead of 'A'
  const auto second = PsfFont::Parse(other, &error);
  ASSERT_TRUE(font && second) << error;
  font->AddMissingFrom(*second);
  EXPECT_EQ(font->GlyphForUnicode(U'A'), 1u);
  const auto c = font->GlyphForUnicode(U'C');
  ASSERT_TRUE(c);
  EXPECT_GE(*c, 3u);
  for (int y = 0; y < 16; ++y) EXPECT_TRUE(font->Pixel(*c, 0, y));
}

// The screenshot relies on the system console fonts showing every character of the text page.
TEST(PsfFont, SystemFontCoversCodePage437) {
  std::string error;
  const auto font = PsfFont::LoadDefault(&error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->Width(), 8);
  EXPECT_EQ(font->Height(), 16);
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_TRUE(font->GlyphForUnicode(Cp437ToUnicode(byte)) || font->GlyphForUnicode(Cp437Alternate(byte)))
        << "code 0x" << std::hex << code;
  }
}

}  // namespace
}  // namespace render
