// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Cmos.h"

#include "Simulator/Core/Machine.h"

namespace sim {

// Serves two banks of byte cells through index and data port pairs: a write to an index port
// selects the cell for later data accesses, and the selection stays until it is written again,
// since data accesses don't advance it.
Cmos *Cmos::Attach(Machine &machine) {
  auto *cmos = machine.Buses().Add<Cmos>();
  machine.Buses().MapIo(cmos, kStandardIndex, 4);
  return cmos;
}

std::uint32_t Cmos::IoRead(std::uint16_t port, std::uint8_t /*width*/) {
  switch (port) {
    case kStandardIndex: return standard_index_;
    case kStandardData: return standard_[standard_index_ & 0x7F];  // bit 7 of the index masks NMI
    case kExtendedIndex: return extended_index_;
    // No mask here: the bank has 256 cells, one for each index byte, while index 0x8F in the
    // 128-cell bank reaches cell 0x0F.
    case kExtendedData: return extended_[extended_index_];
    default: return 0xFF;
  }
}

void Cmos::IoWrite(std::uint16_t port, std::uint8_t /*width*/, std::uint32_t value32) {
  const auto value = static_cast<std::uint8_t>(value32);
  switch (port) {
    case kStandardIndex: standard_index_ = value; break;
    case kStandardData: standard_[standard_index_ & 0x7F] = value; break;
    case kExtendedIndex: extended_index_ = value; break;
    case kExtendedData: extended_[extended_index_] = value; break;
    default: break;
  }
}

}  // namespace sim
