// Super I/O configuration space at 0x2E (index) and 0x2F (data): global registers below 0x30, a register
// file per logical device above, and logical device 0x0B showing the NVRAM through a 32-byte page window.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_DEVICES_SUPER_IO_H_
#define SIMULATOR_DEVICES_SUPER_IO_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "Simulator/Core/Device.h"

namespace sim {

class Machine;

class SuperIo : public Device {
 public:
  static constexpr std::uint16_t kIndexPort = 0x2E;
  static constexpr std::uint16_t kDataPort = 0x2F;
  static constexpr std::uint8_t kLogicalDeviceRegister = 0x07;
  static constexpr std::uint8_t kNvramDevice = 0x0B;
  static constexpr std::uint8_t kPageLow = 0xA6;
  static constexpr std::uint8_t kPageHigh = 0xA7;
  static constexpr std::uint8_t kWindowFirst = 0x80;
  static constexpr std::uint8_t kWindowLast = 0x9F;
  static constexpr std::size_t kPageSize = 32;

  // The NVRAM store behind the window; bytes past its end read 0xFF.
  SuperIo(std::uint8_t *nvram, std::size_t nvram_size);
  static SuperIo *Attach(Machine &machine);

  std::uint32_t IoRead(std::uint16_t port, std::uint8_t width) override;
  void IoWrite(std::uint16_t port, std::uint8_t width, std::uint32_t value) override;
  // Registers change only by writes, never with time, and every write sets what it writes: a read
  // answers the same until something writes, and a write repeated changes nothing.
  std::uint64_t IoSteadyUntil(std::uint16_t, std::uint8_t, bool) override { return ~0ull; }

  // Register state, to set up a start state and to check what a caller left behind.
  std::uint8_t IndexValue() const { return index_; }
  void SetIndexValue(std::uint8_t index) { index_ = index; }
  std::uint8_t LogicalDevice() const { return global_[kLogicalDeviceRegister]; }
  void SetLogicalDevice(std::uint8_t device) { global_[kLogicalDeviceRegister] = device; }
  std::uint8_t Register(std::uint8_t device, std::uint8_t reg) const;
  void SetRegister(std::uint8_t device, std::uint8_t reg, std::uint8_t value);
  std::uint16_t NvramPage() const;
  void SetNvramPage(std::uint16_t page);

 private:
  using RegisterFile = std::array<std::uint8_t, 256>;
  RegisterFile &File(std::uint8_t device);
  bool InWindow(std::uint8_t reg, std::size_t *offset) const;

  std::uint8_t *nvram_;
  std::size_t nvram_size_;
  Machine *machine_ = nullptr;  // told of each byte the window writes, so the store is cleared after it
  std::uint8_t index_ = 0;
  std::array<std::uint8_t, 0x30> global_{};
  std::map<std::uint8_t, RegisterFile> devices_;
};

}  // namespace sim

#endif
