// The cursor word a fuzz input starts the early console with. A word off the screen makes the module
// assert and report a message for every character it is asked to write, which costs a hundred times a
// character on the screen; so the input picks any of the 65,536 words one time in 256, and otherwise a
// cell on the screen, on the row just past it (which scrolls), or the disabled word.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef FUZZ_CURSOR_WORD_H_
#define FUZZ_CURSOR_WORD_H_

#include <cstdint>

#include <fuzzer/FuzzedDataProvider.h>

namespace fuzz {

inline uint16_t DrawCursorWord(FuzzedDataProvider &in) {
  constexpr uint16_t kOnScreenOrNextRow = 26 * 80;
  constexpr uint16_t kDisabled = 0xFFFF;
  const uint16_t word = in.ConsumeIntegral<uint16_t>();
  if ((word >> 8) == 0xFF) return in.ConsumeIntegral<uint16_t>();
  const uint16_t cell = word % (kOnScreenOrNextRow + 1);
  return cell == kOnScreenOrNextRow ? kDisabled : cell;
}

}  // namespace fuzz

#endif
