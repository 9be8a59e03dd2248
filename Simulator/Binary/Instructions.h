// The instructions of an image that the platform must see as the module's primitives (the host build's
// seam: TSC, IDTR, interrupt flag, pause), found by a linear sweep of its code sections. Port I/O and int3
// reach the emulator's own hooks and need no list.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BINARY_INSTRUCTIONS_H_
#define SIMULATOR_BINARY_INSTRUCTIONS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

enum class Primitive : uint8_t { rdtsc, sidt, cli, sti, pushfd, popfd, pause, hlt };

struct PrimitiveSite {
  uint32_t address;  // where it lies once the image is loaded
  uint8_t length;
  Primitive what;
};

// Sweeps code (at `address` once loaded); false when the disassembler cannot start.
bool FindPrimitives(const uint8_t *code, size_t size, uint32_t address, std::vector<PrimitiveSite> *sites);

}  // namespace sim

#endif
