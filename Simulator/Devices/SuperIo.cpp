// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "SuperIo.h"

#include "Simulator/Core/Machine.h"

namespace sim {

namespace {
// Emulates an index/data port pair in front of three kinds of storage. The index written last
// selects the target: global registers below this bound, otherwise a page window onto the NVRAM
// store or the register file of the current logical device. That device is itself a global
// register, so callers select it before touching anything above the bound.
constexpr std::uint8_t kFirstDeviceRegister = 0x30;
}

SuperIo::SuperIo(std::uint8_t *nvram, std::size_t nvram_size)
    : Device("Super I/O"), nvram_(nvram), nvram_size_(nvram_size) {}

SuperIo *SuperIo::Attach(Machine &machine) {
  auto *sio = machine.Buses().Add<SuperIo>(machine.Memory().NvramForDevice(), std::size_t{kNvramSize});
  // Stays null when the object is built without Attach; window writes then reach the store but are
  // not noted.
  sio->machine_ = &machine;
  machine.Buses().MapIo(sio, kIndexPort, 2);
  return sio;
}

SuperIo::RegisterFile &SuperIo::File(std::uint8_t device) {
  // A device's file is created zeroed on first use, even by a port read; the const Register
  // answers 0 instead of creating one.
  auto [it, inserted] = devices_.try_emplace(device);
  if (inserted) it->second.fill(0);
  return it->second;
}

std::uint8_t SuperIo::Register(std::uint8_t device, std::uint8_t reg) const {
  if (reg < kFirstDeviceRegister) return global_[reg];
  auto it = devices_.find(device);
  return it == devices_.end() ? 0 : it->second[reg];
}

void SuperIo::SetRegister(std::uint8_t device, std::uint8_t reg, std::uint8_t value) {
  if (reg < kFirstDeviceRegister) {
    global_[reg] = value;
  } else {
    // Goes to the register file even for window registers of the NVRAM device, so it never changes
    // the store.
    File(device)[reg] = value;
  }
}

std::uint16_t SuperIo::NvramPage() const {
  return static_cast<std::uint16_t>(Register(kNvramDevice, kPageLow) | Register(kNvramDevice, kPageHigh) << 8);
}

void SuperIo::SetNvramPage(std::uint16_t page) {
  SetRegister(kNvramDevice, kPageLow, static_cast<std::uint8_t>(page));
  SetRegister(kNvramDevice, kPageHigh, static_cast<std::uint8_t>(page >> 8));
}

bool SuperIo::InWindow(std::uint8_t reg, std::size_t *offset) const {
  // With page 3 selected, register 0x85 maps to offset 3 * 32 + 5 = 101. The offset is not checked
  // against the store's size here; callers do that.
  if (LogicalDevice() != kNvramDevice || reg < kWindowFirst || reg > kWindowLast) return false;
  *offset = static_cast<std::size_t>(NvramPage()) * kPageSize + (reg - kWindowFirst);
  return true;
}

std::uint32_t SuperIo::IoRead(std::uint16_t port, std::uint8_t /*width*/) {
  if (port == kIndexPort) return index_;
  if (index_ < kFirstDeviceRegister) return global_[index_];
  std::size_t offset = 0;
  if (InWindow(index_, &offset)) return offset < nvram_size_ ? nvram_[offset] : 0xFF;
  return File(LogicalDevice())[index_];
}

void SuperIo::IoWrite(std::uint16_t port, std::uint8_t /*width*/, std::uint32_t value32) {
  const auto value = static_cast<std::uint8_t>(value32);
  if (port == kIndexPort) {
    index_ = value;
    return;
  }
  if (index_ < kFirstDeviceRegister) {
    global_[index_] = value;
    return;
  }
  std::size_t offset = 0;
  if (InWindow(index_, &offset)) {
    if (offset < nvram_size_) {
      nvram_[offset] = value;
      if (machine_ != nullptr) machine_->Memory().NoteNvramWrite(static_cast<std::uint32_t>(offset), 1);
    }
    // Returns even when the offset lies past the store, so a dropped window write does not land in
    // the register file.
    return;
  }
  File(LogicalDevice())[index_] = value;
}

}  // namespace sim
