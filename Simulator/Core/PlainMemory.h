// The module's loads and stores to memory that no device claims. Kept in a translation unit of its own
// so that a fuzz build, which leaves the rest of the machine uninstrumented for speed, still checks
// every byte the module touches this way.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_PLAINMEMORY_H_
#define SIMULATOR_CORE_PLAINMEMORY_H_

#include <cstdint>

namespace sim {

uint32_t LoadPlainMemory(uintptr_t address, uint8_t width);
void StorePlainMemory(uintptr_t address, uint8_t width, uint32_t value);

}  // namespace sim

#endif
