// The cursor word a fuzz input starts the early console with. A word off the screen makes the module
// assert and report a message for every character it is asked to write, which costs a hundred times a
// character on the screen; so the input picks one (any of the 65,536 words, the disabled one included)
// one time in sixteen, and otherwise a cell on the screen or on the row just past it, which scrolls.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef FUZZ_CURSOR_WORD_H_
#define FUZZ_CURSOR_WORD_H_

#include <cstdint>

#include <fuzzer/FuzzedDataProvider.h>

namespace fuzz {

inline uint16_t DrawCursorWord(FuzzedDataProvider &in) {
  constexpr uint16_t kOnScreenOrNextRow = 26 * 80;
  const uint16_t word = in.ConsumeIntegral<uint16_t>();
  if ((word >> 12) == 0xF) return in.ConsumeIntegral<uint16_t>();
  return word % kOnScreenOrNextRow;
}

}  // namespace fuzz

#endif
