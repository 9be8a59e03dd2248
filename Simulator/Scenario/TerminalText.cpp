// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Scenario/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace sim {
namespace {

// Length of the well-formed UTF-8 sequence at p (overlong forms, surrogates and values past U+10FFFF
// are not), 0 when there is none; *cp gets its code point.
std::size_t Utf8Length(std::string_view text, std::size_t at, char32_t *cp) {
  const auto b = static_cast<uint8_t>(text[at]);
  // The high bits of the first byte give the length: 0xE2 masked with 0xF0 is 0xE0, so 3 bytes. A
  // stray continuation byte (0x80 to 0xBF) or 0xF8 and above gives 0.
  std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  // The subtraction can't wrap because the caller keeps at below text.size(). A sequence cut off
  // by the end of the text counts as malformed.
  if (len == 0 || text.size() - at < len) return 0;
  char32_t value = len == 1 ? b : b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto c = static_cast<uint8_t>(text[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  // Indexed by len: the smallest code point that needs that many bytes. C0 AF decodes to 0x2F,
  // below 0x80, so it is refused as overlong.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return len;
}

}  // namespace

std::string TerminalText(std::string_view text, std::size_t max_bytes, bool keep_newlines) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    // Tested before each character, so the output may pass max_bytes by the rest of one character
    // or escape, but neither is split. The count is the size of the input, not of the escaped
    // output.
    if (out.size() >= max_bytes) {
      out += "... (" + std::to_string(text.size()) + " bytes)";
      break;
    }
    char32_t cp = 0;
    const std::size_t len = Utf8Length(text, at, &cp);
    char escape[8];
    if (len == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(text[at])));
      out += escape;
      // Skip one byte only, so that a valid character right after a bad byte survives: E2 41
      // becomes \xE2 followed by A.
      ++at;
      continue;
    }
    if ((cp < 0x20 && !(cp == '\n' && keep_newlines)) || cp == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(cp));
      out += escape;
    } else if (cp >= 0x80 && cp < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(cp));
      out += escape;
    } else {
      out.append(text, at, len);
    }
    at += len;
  }
  return out;
}

}  // namespace sim
