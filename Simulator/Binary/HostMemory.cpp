// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "HostMemory.h"

#include <cinttypes>
#include <cstdio>

namespace sim {

bool FindHostRegion(uint32_t address, HostRegion *region) {
  std::FILE *maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  char line[512];
  bool found = false;
  while (!found && std::fgets(line, sizeof(line), maps) != nullptr) {
    unsigned long long begin = 0, end = 0;
    // Room for four characters such as r-xp and the terminator.
    char perms[5] = {};
    if (std::sscanf(line, "%llx-%llx %4s", &begin, &end, perms) != 3) continue;
    // A range ending at or above 4 GiB is passed over even when it holds address: an end of
    // 0x100000000 would be cut to 0 in the 32-bit field.
    if (address < begin || address >= end || end >= 0x100000000ull) continue;
    *region = {static_cast<uint32_t>(begin), static_cast<uint32_t>(end), perms[0] == 'r', perms[1] == 'w',
               perms[2] == 'x'};
    found = true;
  }
  std::fclose(maps);
  return found;
}

}  // namespace sim
