// The VGA text mode's character set (code page 437) as Unicode, for terminals and font lookup.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_RENDER_CP437_H_
#define SIMULATOR_RENDER_CP437_H_

#include <cstdint>
#include <string>

namespace render {

// The glyph VGA shows for a character byte; 0x00 shows as a blank, so it maps to a space.
char32_t Cp437ToUnicode(std::uint8_t code);

// A look-alike code point that fonts carry more often than the canonical one, or 0.
char32_t Cp437Alternate(std::uint8_t code);

void AppendUtf8(std::string &out, char32_t cp);

// Line-drawing characters whose 8th pixel column VGA repeats into the 9th.
constexpr bool IsLineGraphic(std::uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

}  // namespace render

#endif
