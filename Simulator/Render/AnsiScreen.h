// The text page for a terminal: framed, with row and column numbers, in the attribute colours.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_RENDER_ANSI_SCREEN_H_
#define SIMULATOR_RENDER_ANSI_SCREEN_H_

#include <string>

#include "TextScreen.h"

namespace render {

enum class AnsiColour {
  kNone,        // plain text, for pipes and files
  kBasic16,     // SGR 30-37/90-97 and 40-47/100-107
  kTrueColour,  // SGR 38;2 / 48;2 with the exact VGA palette
};

struct AnsiOptions {
  AnsiColour colour = AnsiColour::kBasic16;
  BlinkBit blink = BlinkBit::kIgnore;
};

// One line per screen row plus the ruler and the frame, each ending in '\n'.
std::string RenderAnsi(const TextScreen &screen, const AnsiOptions &options);

// The SGR sequence that selects an attribute's colours ("" with AnsiColour::kNone).
std::string AttributeSgr(std::uint8_t attribute, const AnsiOptions &options);

}  // namespace render

#endif
