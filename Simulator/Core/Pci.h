// PCI functions behind the configuration mechanism #1 host bridge (ports 0xCF8/0xCFC-0xCFF).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_PCI_H_
#define SIMULATOR_CORE_PCI_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Device.h"

namespace sim {

struct PciLocation {
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  bool operator<(const PciLocation &o) const {
    return (bus << 16 | device << 8 | function) < (o.bus << 16 | o.device << 8 | o.function);
  }
};

// 256 bytes of configuration space. Writes change only the bits set in the write mask (all clear by
// default: read-only). Subclasses override the hooks for side effects or computed registers.
class PciFunction {
 public:
  PciFunction(uint16_t vendor_id, uint16_t device_id, uint32_t class_code_rev);
  virtual ~PciFunction() = default;

  // reg is the byte offset; the access never crosses its naturally aligned dword.
  virtual uint32_t ReadConfig(uint8_t reg, uint8_t width);
  virtual void WriteConfig(uint8_t reg, uint8_t width, uint32_t value);

  void Set(uint8_t reg, uint8_t width, uint32_t value);  // initial contents, ignores the mask
  uint32_t Get(uint8_t reg, uint8_t width) const;
  void SetWriteMask(uint8_t reg, uint8_t width, uint32_t mask);

  // Called after a write has been applied, with the register contents before it.
  std::function<void(uint8_t reg, uint8_t width, uint32_t old_value)> on_write;

 private:
  std::array<uint8_t, 256> space_{};
  std::array<uint8_t, 256> mask_{};
};

// The host bridge device: the address latch at 0xCF8 and the data window 0xCFC-0xCFF.
class PciHostBridge : public Device {
 public:
  PciHostBridge() : Device("PCI host bridge") {}
  uint32_t IoRead(uint16_t port, uint8_t width) override;
  void IoWrite(uint16_t port, uint8_t width, uint32_t value) override;
  uint64_t IoSteadyUntil(uint16_t port, uint8_t width, bool write) override;

  PciFunction *Add(PciLocation at, std::unique_ptr<PciFunction> fn);
  PciFunction *Find(PciLocation at) const;
  uint32_t Address() const { return address_; }

 private:
  PciFunction *Selected(uint8_t *reg);
  uint32_t address_ = 0;
  // The function the latch selects, looked up once per latch value: a configuration read takes an
  // address write, the data read and the address put back, so the latch rarely moves between reads.
  uint32_t selected_address_ = 0;
  PciFunction *selected_ = nullptr;
  std::map<PciLocation, std::unique_ptr<PciFunction>> functions_;
};

}  // namespace sim

#endif
