// A Linux console font (PSF1 or PSF2, optionally gzip-compressed) with its Unicode table.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_RENDER_PSF_FONT_H_
#define SIMULATOR_RENDER_PSF_FONT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace render {

class PsfFont {
 public:
  // The most a font file may inflate to: 512 glyphs of 64 x 64 pixels fit many times over.
  static constexpr std::size_t kMaxFontBytes = 4u << 20;

  // Reads a .psf or .psf.gz file; on failure returns nothing and sets *error.
  static std::optional<PsfFont> Load(const std::string &path, std::string *error);
  static std::optional<PsfFont> Parse(const std::vector<std::uint8_t> &bytes, std::string *error);

  // The system's 8x16 VGA-style console font, completed from a second one: no single font of the
  // console-setup set has every character of the VGA's code page.
  static std::optional<PsfFont> LoadDefault(std::string *error);
  // LoadDefault for an empty path, else Load.
  static std::optional<PsfFont> LoadOrDefault(const std::string &path, std::string *error);

  // Takes over the other font's glyphs for the code points this one lacks (same glyph size only).
  void AddMissingFrom(const PsfFont &other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t GlyphCount() const { return glyph_count_; }
  bool HasUnicodeTable() const { return !unicode_.empty(); }

  // The glyph for a code point, or nothing when the font lacks it.
  std::optional<std::uint32_t> GlyphForUnicode(char32_t cp) const;
  // The glyph the VGA would show for a code page 437 byte: through the Unicode table when the
  // font has one, else by position; a replacement glyph when the font lacks the character.
  std::uint32_t GlyphForCp437(std::uint8_t code) const;

  bool Pixel(std::uint32_t glyph, int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int row_bytes_ = 0;
  std::uint32_t glyph_count_ = 0;
  std::vector<std::uint8_t> bitmaps_;
  std::unordered_map<char32_t, std::uint32_t> unicode_;
};

}  // namespace render

#endif
