// The program's own memory as the emulated CPU may see it: the image runs at host addresses, so a pointer
// the simulator hands it (the services table, a PPI, a send's buffer) means the same on both sides.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BINARY_HOST_MEMORY_H_
#define SIMULATOR_BINARY_HOST_MEMORY_H_

#include <cstdint>

namespace sim {

struct HostRegion {
  uint32_t begin;
  uint32_t end;  // one past the last byte
  bool readable;
  bool writable;
  bool executable;
};

// The mapping of this process that holds address, from /proc/self/maps; false when none does.
bool FindHostRegion(uint32_t address, HostRegion *region);

}  // namespace sim

#endif
