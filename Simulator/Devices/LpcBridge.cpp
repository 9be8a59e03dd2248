// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "LpcBridge.h"

#include "Simulator/Core/Machine.h"

namespace sim {

// Models a PCI bridge whose configuration registers decide where a block of I/O ports appears, and
// the timer inside that block. Configuration writes reach Remap through on_write, and Remap moves
// or removes the block. Timer reads are worked out from the machine's clock.
uint32_t AcpiIoBlock::TimerBytes(uint64_t counts, uint32_t offset, uint8_t width) {
  // Counts of 0x1234567 wrap to 0x234567; a one-byte read at offset 9 shifts that by 8 and returns
  // 0x45.
  const uint32_t shifted = (static_cast<uint32_t>(counts) & 0xFFFFFFu) >> (8 * (offset - 8));
  return width >= 4 ? shifted : (shifted & FloatingValue(width));
}

uint32_t AcpiIoBlock::IoRead(uint16_t port, uint8_t width) {
  const uint32_t offset = static_cast<uint32_t>(port - base_);
  if (offset >= 8 && offset < 12) return TimerBytes(timer_.Counts(machine_.Clock().NowNs()), offset, width);
  return 0;
}

bool AcpiIoBlock::IoCounterAt(uint16_t port, uint8_t width, uint64_t at_ns, uint32_t *value, uint64_t *hz) const {
  const uint32_t offset = static_cast<uint32_t>(port - base_);
  // Only the whole dword counts as a counter; for other reads the outputs stay untouched.
  if (offset != 8 || width != 4) return false;
  *value = TimerBytes(timer_.At(at_ns), offset, width);
  *hz = timer_.Hz();
  return true;
}

LpcBridge::LpcBridge(Machine &machine, uint16_t acpi_base, bool acpi_enabled)
    : PciFunction(0x8086, 0x2918, 0x06010002u), machine_(machine) {
  Set(0x0E, 1, 0x80);  // multi-function header
  Set(0x40, 4, (acpi_base & 0xFF80u) | 1u);
  SetWriteMask(0x40, 4, 0x0000FF80u);
  Set(0x44, 1, acpi_enabled ? 0x80 : 0x00);
  SetWriteMask(0x44, 1, 0x80);
  block_ = machine_.Buses().Add<AcpiIoBlock>(machine_);
  on_write = [this](uint8_t reg, uint8_t width, uint32_t) {
    // Tests overlap, not equality: a two-byte write at 0x43 touches both registers.
    if ((reg < 0x44 && reg + width > 0x40) || (reg <= 0x44 && reg + width > 0x44)) Remap();
  };
  Remap();
}

void LpcBridge::Remap() {
  const bool enable = AcpiEnabled();
  // While the decode is off, a changed base alone needs no work; enabling later picks it up.
  if (enable == mapped_ && (!enable || AcpiBase() == mapped_base_)) return;
  if (mapped_) machine_.Buses().UnmapIo(block_);
  mapped_ = enable;
  mapped_base_ = enable ? AcpiBase() : 0;
  if (enable) {
    block_->SetBase(mapped_base_);
    machine_.Buses().MapIo(block_, mapped_base_, kAcpiBlockSize);
  }
}

}  // namespace sim
