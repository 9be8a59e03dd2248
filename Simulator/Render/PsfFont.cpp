// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PsfFont.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

#include "Cp437.h"

namespace render {
namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeTable = 0x06;  // HASTAB or HASSEQ
constexpr std::uint32_t kPsf2HasTable = 0x01;

// The top byte is cast before the shift, because shifting it as an int could run into the sign
// bit.
std::uint32_t Le32(const std::uint8_t *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// gzread also passes uncompressed files through unchanged. Stops past kMaxFontBytes, so neither a
// compressed bomb nor an endless device (/dev/zero) can take the process's memory.
bool ReadAll(const std::string &path, std::vector<std::uint8_t> *out, std::string *error) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read font file " + path;
    return false;
  }
  std::uint8_t chunk[16384];
  int n;
  // The size is tested before each append, so the buffer can pass the limit by at most one 16 KiB
  // chunk. Passing it at all is what marks the file as too large below.
  while ((n = gzread(file, chunk, sizeof chunk)) > 0 && out->size() <= PsfFont::kMaxFontBytes) {
    out->insert(out->end(), chunk, chunk + n);
  }
  gzclose(file);
  // Tested before n, which may still be positive when the limit ended the loop.
  if (out->size() > PsfFont::kMaxFontBytes) {
    *error = path + ": font larger than " + std::to_string(PsfFont::kMaxFontBytes / (1024 * 1024)) +
             " MiB (uncompressed); a console font is a few KiB";
    return false;
  }
  if (n < 0) *error = "cannot read font file " + path;
  // Zero means the end of the data was reached. An empty file therefore succeeds here and is
  // turned down by Parse, which finds no magic.
  return n == 0;
}

// Decodes one UTF-8 sequence; returns its length, 0 when malformed.
int DecodeUtf8(const std::uint8_t *p, const std::uint8_t *end, char32_t *cp) {
  // Needs p < end, as the first byte is read unchecked. For E2 94 80 the length is 3, the mask
  // 0x7F >> 3 leaves 2, and the two following bytes extend it to 0x94 and then 0x2500. *cp may
  // hold a partial value when 0 is returned.
  const std::uint8_t b = p[0];
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || end - p < len) return 0;
  *cp = len == 1 ? b : b & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    *cp = (*cp << 6) | (p[i] & 0x3F);
  }
  return len;
}

}  // namespace

std::optional<PsfFont> PsfFont::Load(const std::string &path, std::string *error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(path, &bytes, error)) return std::nullopt;
  auto font = Parse(bytes, error);
  // Parse sees just bytes, so the path is added here; ReadAll's messages already name it.
  if (!font) *error = path + ": " + *error;
  return font;
}

std::optional<PsfFont> PsfFont::Parse(const std::vector<std::uint8_t> &bytes, std::string *error) {
  PsfFont font;
  const std::uint8_t *data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t glyphs_at = 0;
  bool has_table = false;
  bool psf2 = false;

  // PSF1 has a 4-byte header with no width field: glyphs are 8 pixels wide, byte 2 holds the mode
  // bits and byte 3 the height.
  if (size >= 4 && std::memcmp(data, kPsf1Magic, 2) == 0) {
    font.width_ = 8;
    font.height_ = data[3];
    font.glyph_count_ = (data[2] & kPsf1Mode512) ? 512 : 256;
    has_table = (data[2] & kPsf1ModeTable) != 0;
    glyphs_at = 4;
  } else if (size >= 32 && std::memcmp(data, kPsf2Magic, 4) == 0) {
    glyphs_at = Le32(data + 8);
    has_table = (Le32(data + 12) & kPsf2HasTable) != 0;
    font.glyph_count_ = Le32(data + 16);
    font.height_ = static_cast<int>(Le32(data + 24));
    font.width_ = static_cast<int>(Le32(data + 28));
    psf2 = true;
    // These limits keep the size arithmetic below small. The stored glyph size must match the one
    // derived from width and height: 8 x 16 needs 16 bytes, 12 x 24 needs 2 * 24 = 48.
    if (glyphs_at < 32 || font.width_ <= 0 || font.width_ > 64 || font.height_ > 64 || font.glyph_count_ > 65536 ||
        Le32(data + 20) != static_cast<uint32_t>(((font.width_ + 7) / 8) * font.height_)) {
      *error = "malformed PSF2 header";
      return std::nullopt;
    }
  } else {
    *error = "not a PSF console font";
    return std::nullopt;
  }
  // Catches a zero height from either format, and a PSF2 height that turned negative in the cast.
  // It must come before the division by glyph_bytes.
  if (font.height_ <= 0) {
    *error = "font has no rows";
    return std::nullopt;
  }

  // Rows are padded to whole bytes, so a width of 9 takes 2.
  font.row_bytes_ = (font.width_ + 7) / 8;
  const std::size_t glyph_bytes = static_cast<std::size_t>(font.row_bytes_) * font.height_;
  // In sizes, not in offsets: a header offset near 4 GiB would wrap the end of the table around in
  // the 32-bit build and pass the check.
  if (glyphs_at > size || (size - glyphs_at) / glyph_bytes < font.glyph_count_) {
    *error = "font file is truncated";
    return std::nullopt;
  }
  const std::size_t table_at = glyphs_at + glyph_bytes * font.glyph_count_;
  font.bitmaps_.assign(data + glyphs_at, data + table_at);

  if (has_table) {
    // Each glyph lists the code points it shows, then (after a start mark) multi-character
    // sequences, which a text screen never needs, up to its terminator.
    std::size_t pos = table_at;
    // The table has no glyph numbers; an entry belongs to a glyph by its order alone, so pos runs
    // on from one glyph to the next. A table that ends early leaves the remaining glyphs without
    // code points but does not fail the font.
    for (std::uint32_t glyph = 0; glyph < font.glyph_count_ && pos < size; ++glyph) {
      bool in_sequences = false;
      while (pos < size) {
        char32_t cp;
        if (psf2) {
          // 0xFF and 0xFE never occur in UTF-8, so they can be tested before decoding without
          // being mistaken for text.
          if (data[pos] == 0xFF) {
            ++pos;
            break;
          }
          if (data[pos] == 0xFE) {
            in_sequences = true;
            ++pos;
            continue;
          }
          const int len = DecodeUtf8(data + pos, data + size, &cp);
          // Moves on by one byte to find the next valid sequence, which also guarantees that the
          // loop ends.
          if (len == 0) {
            ++pos;
            continue;
          }
          pos += len;
        } else {
          // A lone last byte cannot form a 16-bit entry. Setting pos to size ends the outer loop
          // as well.
          if (pos + 2 > size) {
            pos = size;
            break;
          }
          cp = data[pos] | (data[pos + 1] << 8);
          pos += 2;
          if (cp == 0xFFFF) break;
          if (cp == 0xFFFE) {
            in_sequences = true;
            continue;
          }
        }
        // emplace keeps the existing entry, so when several glyphs claim a code point the first
        // one wins.
        if (!in_sequences) font.unicode_.emplace(cp, glyph);
      }
    }
  }
  return font;
}

std::optional<PsfFont> PsfFont::LoadDefault(std::string *error) {
  static const char *const kPrimary[] = {"/usr/share/consolefonts/Uni2-VGA16.psf.gz",
                                         "/usr/share/consolefonts/Lat15-VGA16.psf.gz",
                                         "/usr/share/consolefonts/Uni2-Fixed16.psf.gz"};
  static const char *const kSupplement = "/usr/share/consolefonts/FullGreek-VGA16.psf.gz";
  std::optional<PsfFont> font;
  for (const char *path : kPrimary) {
    // Probing first lets a missing file pass without an error. The first file that opens is final:
    // if it fails to load, the later ones are not tried.
    if (std::ifstream(path).good()) {
      font = Load(path, error);
      break;
    }
  }
  if (!font) {
    // Load's own message is kept if there is one, so *error must be empty on entry for this text
    // to appear.
    if (error->empty()) *error = "no 8x16 console font found in /usr/share/consolefonts (package console-setup-linux)";
    return std::nullopt;
  }
  // The supplement is optional. Its errors go to a separate string so that a successful load
  // leaves *error untouched.
  std::string ignored;
  if (auto supplement = Load(kSupplement, &ignored)) font->AddMissingFrom(*supplement);
  return font;
}

std::optional<PsfFont> PsfFont::LoadOrDefault(const std::string &path, std::string *error) {
  return path.empty() ? LoadDefault(error) : Load(path, error);
}

void PsfFont::AddMissingFrom(const PsfFont &other) {
  // Equal sizes let bitmaps be copied byte for byte. A font without a table is left alone, because
  // its glyphs are found by position and one added entry would switch GlyphForCp437 to table
  // lookup.
  if (other.width_ != width_ || other.height_ != height_ || !HasUnicodeTable()) return;
  const std::size_t glyph_bytes = static_cast<std::size_t>(row_bytes_) * height_;
  for (const auto &[cp, glyph] : other.unicode_) {
    if (unicode_.count(cp) != 0) continue;
    const auto *from = other.bitmaps_.data() + glyph * glyph_bytes;
    bitmaps_.insert(bitmaps_.end(), from, from + glyph_bytes);
    // The old count is the index of the bitmap just appended: with 512 glyphs the new one is 512.
    // A glyph that serves several missing code points is copied once for each.
    unicode_.emplace(cp, glyph_count_++);
  }
}

std::optional<std::uint32_t> PsfFont::GlyphForUnicode(char32_t cp) const {
  const auto it = unicode_.find(cp);
  if (it == unicode_.end()) return std::nullopt;
  return it->second;
}

// With a table, the order is the exact character, its look-alike, U+FFFD, '?', and finally glyph
// 0. The result is always an index, so callers need not handle a missing character.
std::uint32_t PsfFont::GlyphForCp437(std::uint8_t code) const {
  if (!HasUnicodeTable()) return code < glyph_count_ ? code : 0;
  if (auto glyph = GlyphForUnicode(Cp437ToUnicode(code))) return *glyph;
  if (const char32_t alternate = Cp437Alternate(code)) {
    if (auto glyph = GlyphForUnicode(alternate)) return *glyph;
  }
  if (auto glyph = GlyphForUnicode(U'\uFFFD')) return *glyph;
  if (auto glyph = GlyphForUnicode(U'?')) return *glyph;
  return 0;
}

bool PsfFont::Pixel(std::uint32_t glyph, int x, int y) const {
  if (glyph >= glyph_count_ || x < 0 || x >= width_ || y < 0 || y >= height_) return false;
  // Glyph 65 of an 8 x 16 font at y 3 reads byte 65 * 16 + 3 = 1043. The leftmost pixel is the top
  // bit, so x 10 in a wider font tests 0x20 in the row's second byte.
  const std::uint8_t row = bitmaps_[(static_cast<std::size_t>(glyph) * height_ + y) * row_bytes_ + x / 8];
  return (row & (0x80 >> (x % 8))) != 0;
}

}  // namespace render
