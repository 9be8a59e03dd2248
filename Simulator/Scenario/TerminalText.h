// SPDX-License-Identifier: BSD-2-Clause-Patent
// Text from a scenario file or from the platform made safe to print on a terminal.
#ifndef SIMULATOR_SCENARIO_TERMINAL_TEXT_H_
#define SIMULATOR_SCENARIO_TERMINAL_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// Longest key and value a message quotes: enough to recognise either, never a screenful.
constexpr std::size_t kMessageKeyBytes = 64;
constexpr std::size_t kMessageValueBytes = 200;

// UTF-8 characters as they are; control characters (C0, DEL, the C1 range) and bytes that are not
// UTF-8 as \xHH (C1 as \u00HH), so no escape sequence reaches the terminal. Line feeds stay when
// keep_newlines is set. Past max_bytes the text is cut at a character boundary and ends with
// "... (N bytes)".
std::string TerminalText(std::string_view text, std::size_t max_bytes = std::string_view::npos,
                         bool keep_newlines = false);

}  // namespace sim

#endif
