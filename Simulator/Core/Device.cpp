// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Device.h"

namespace sim {

// An access of width 1 reads 0xFF, width 2 reads 0xFFFF; Machine::IoRead applies the same mask
// again.
uint32_t Device::IoRead(uint16_t, uint8_t width) { return FloatingValue(width); }
void Device::IoWrite(uint16_t, uint8_t, uint32_t) {}
uint32_t Device::MmioRead(uint32_t, uint8_t width) { return FloatingValue(width); }
void Device::MmioWrite(uint32_t, uint8_t, uint32_t) {}
uint64_t Device::IoSteadyUntil(uint16_t, uint8_t, bool) { return 0; }
// Leaves both outputs unwritten, so a caller must test the result before using the value or rate.
bool Device::IoCounterAt(uint16_t, uint8_t, uint64_t, uint32_t *, uint64_t *) const { return false; }
uint64_t Device::MmioSteadyUntil(uint32_t, uint8_t, bool) { return 0; }

bool Device::MmioIsMemory(uint32_t, uint8_t) const { return false; }

}  // namespace sim
