// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "NvramDevice.h"

#include "../Core/Machine.h"

namespace sim {

// Exposes a byte store as a memory window and publishes the window's address through a PCI
// function. The mode is looked up on each access by both halves, so SetMode takes effect at once
// without remapping anything. Attach ties the two together: the function keeps a pointer to the
// device and reads its base and mode from there.
NvramDevice::NvramDevice(std::uint8_t *store, std::size_t size, Mode mode)
    : Device("NVRAM window"), store_(store), size_(size), mode_(mode) {}

NvramDevice *NvramDevice::Attach(Machine &machine, Mode mode) {
  // Its stores reach the window through the machine's MMIO writes, which note them.
  auto *nvram = machine.Add<NvramDevice>(machine.NvramForDevice(), std::size_t{kNvramSize}, mode);
  machine.MapMmio(nvram, nvram->WindowBase(), kNvramSize);
  machine.AddPciFunction(kLocation, std::make_unique<Function>(nvram));
  return nvram;
}

bool NvramDevice::ParseMode(const std::string &name, Mode *mode) {
  if (name == "mmio") {
    *mode = Mode::kMmio;
  } else if (name == "mmio-no-answer") {
    *mode = Mode::kMmioNoAnswer;
  } else if (name == "absent") {
    *mode = Mode::kAbsent;
  } else {
    // An unknown name leaves *mode as the caller set it.
    return false;
  }
  return true;
}

const char *NvramDevice::ModeName(Mode mode) {
  switch (mode) {
    case Mode::kMmio: return "mmio";
    case Mode::kMmioNoAnswer: return "mmio-no-answer";
    case Mode::kAbsent: return "absent";
  }
  return "?";
}

std::uint32_t NvramDevice::WindowBase() const {
  // Keeps only the low 32 bits of the pointer, so the store has to lie below 4 GiB for the base to
  // be its real address.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(store_));
}

std::uint32_t NvramDevice::MmioRead(std::uint32_t address, std::uint8_t width) {
  if (mode_ != Mode::kMmio) return FloatingValue(width);
  std::uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    // Bytes are joined lowest address first, each checked against the size on its own: a dword
    // starting two bytes before the end returns two stored bytes below 0xFFFF in the upper half.
    const std::size_t at = static_cast<std::size_t>(address - WindowBase()) + i;
    value |= static_cast<std::uint32_t>(at < size_ ? store_[at] : 0xFF) << (8 * i);
  }
  return value;
}

void NvramDevice::MmioWrite(std::uint32_t address, std::uint8_t width, std::uint32_t value) {
  if (mode_ != Mode::kMmio) return;
  for (unsigned i = 0; i < width; ++i) {
    const std::size_t at = static_cast<std::size_t>(address - WindowBase()) + i;
    // Bytes past the end are dropped, while those of the same write that still fit are stored.
    if (at < size_) store_[at] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

NvramDevice::Function::Function(const NvramDevice *device)
    : PciFunction(kVendorId, kDeviceId, 0x05800000 /* memory controller, other */), device_(device) {
  Set(kWindowBaseRegister, 4, device->WindowBase());
}

std::uint32_t NvramDevice::Function::ReadConfig(std::uint8_t reg, std::uint8_t width) {
  if (device_->GetMode() == Mode::kAbsent) return FloatingValue(width);
  return PciFunction::ReadConfig(reg, width);
}

void NvramDevice::Function::WriteConfig(std::uint8_t reg, std::uint8_t width, std::uint32_t value) {
  if (device_->GetMode() == Mode::kAbsent) return;
  PciFunction::WriteConfig(reg, width, value);
}

bool NvramDevice::MmioIsMemory(std::uint32_t address, std::uint8_t width) const {
  const std::uint32_t probe = WindowBase() + kProbeOffset;
  // True when the access misses the probe dword entirely. Four bytes at offset 0x29 end just
  // before 0x2D and count as memory; at 0x2A they overlap it and do not.
  return address + width <= probe || address >= probe + 4;
}

}  // namespace sim
