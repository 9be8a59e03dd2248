// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlainMemory.h"

#include <cstring>

namespace sim {

uint32_t LoadPlainMemory(uintptr_t address, uint8_t width) {
  // Starts at zero because a narrower load fills only the low bytes. memcpy allows unaligned
  // addresses; width must not exceed 4.
  uint32_t value = 0;
  std::memcpy(&value, reinterpret_cast<const void *>(address), width);
  return value;
}

void StorePlainMemory(uintptr_t address, uint8_t width, uint32_t value) {
  std::memcpy(reinterpret_cast<void *>(address), &value, width);
}

}  // namespace sim
