// CMOS RAM: the standard bank behind 0x70/0x71 and the extended bank behind 0x72/0x73. Both index
// registers read back, so code that saves and restores an index can be checked.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_DEVICES_CMOS_H_
#define SIMULATOR_DEVICES_CMOS_H_

#include <array>
#include <cstdint>

#include "Simulator/Core/Device.h"

namespace sim {

class Machine;

class Cmos : public Device {
 public:
  static constexpr std::uint16_t kStandardIndex = 0x70;
  static constexpr std::uint16_t kStandardData = 0x71;
  static constexpr std::uint16_t kExtendedIndex = 0x72;
  static constexpr std::uint16_t kExtendedData = 0x73;
  static constexpr std::uint8_t kAssertActionIndex = 0x80;

  Cmos() : Device("CMOS") {
    standard_.fill(0);
    extended_.fill(0);
  }
  static Cmos *Attach(Machine &machine);

  std::uint32_t IoRead(std::uint16_t port, std::uint8_t width) override;
  void IoWrite(std::uint16_t port, std::uint8_t width, std::uint32_t value) override;

  // The extended bank is addressed by the whole index byte (0x80 holds the assertion action).
  std::uint8_t Extended(std::uint8_t index) const { return extended_[index]; }
  void SetExtended(std::uint8_t index, std::uint8_t value) { extended_[index] = value; }
  std::uint8_t Standard(std::uint8_t index) const { return standard_[index & 0x7F]; }

  std::uint8_t StandardIndexValue() const { return standard_index_; }
  std::uint8_t ExtendedIndexValue() const { return extended_index_; }
  void SetIndexes(std::uint8_t standard, std::uint8_t extended) {
    standard_index_ = standard;
    extended_index_ = extended;
  }

 private:
  std::array<std::uint8_t, 128> standard_;
  std::array<std::uint8_t, 256> extended_;
  std::uint8_t standard_index_ = 0;
  std::uint8_t extended_index_ = 0;
};

}  // namespace sim

#endif
