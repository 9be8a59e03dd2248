// The LPC bridge at 0:31.0 and the ACPI I/O block it decodes: register 0x40 holds the block's base
// (bits 15:7, bit 0 reads 1 as an I/O BAR), bit 7 of register 0x44 enables the decode. The PM timer
// (3.579545 MHz, 24 bits) sits at base + 8.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_DEVICES_LPC_BRIDGE_H_
#define SIMULATOR_DEVICES_LPC_BRIDGE_H_

#include "Simulator/Core/Device.h"
#include "Simulator/Core/Pci.h"
#include "Simulator/Core/Rate.h"

namespace sim {

class Machine;

constexpr uint64_t kPmTimerHz = 3579545;
constexpr uint32_t kAcpiBlockSize = 128;

class AcpiIoBlock : public Device {
 public:
  explicit AcpiIoBlock(Machine &machine) : Device("ACPI PM block"), machine_(machine) {}
  uint32_t IoRead(uint16_t port, uint8_t width) override;
  void IoWrite(uint16_t, uint8_t, uint32_t) override {}
  bool IoCounterAt(uint16_t port, uint8_t width, uint64_t at_ns, uint32_t *value, uint64_t *hz) const override;
  void SetBase(uint16_t base) { base_ = base; }

 private:
  static uint32_t TimerBytes(uint64_t counts, uint32_t offset, uint8_t width);
  Machine &machine_;
  uint16_t base_ = 0;
  IncrementalClock timer_{kPmTimerHz};
};

class LpcBridge : public PciFunction {
 public:
  static constexpr PciLocation kLocation{0, 31, 0};
  LpcBridge(Machine &machine, uint16_t acpi_base, bool acpi_enabled);

  uint16_t AcpiBase() const { return static_cast<uint16_t>(Get(0x40, 4) & 0xFF80u); }
  bool AcpiEnabled() const { return (Get(0x44, 1) & 0x80u) != 0; }

 private:
  void Remap();
  Machine &machine_;
  AcpiIoBlock *block_;
  // The decode as last mapped: the timer rewrites the same base before every delay.
  bool mapped_ = false;
  uint16_t mapped_base_ = 0;
};

}  // namespace sim

#endif
