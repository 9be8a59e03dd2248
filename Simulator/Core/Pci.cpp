// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Pci.h"

namespace sim {

// The mask bytes of these registers stay clear, so WriteConfig leaves them alone unless
// SetWriteMask opens them. A class_code_rev of 0x06010002 puts revision 0x02 at offset 0x08 and
// base class 0x06 at 0x0B.
PciFunction::PciFunction(uint16_t vendor_id, uint16_t device_id, uint32_t class_code_rev) {
  Set(0x00, 2, vendor_id);
  Set(0x02, 2, device_id);
  Set(0x08, 4, class_code_rev);
}

void PciFunction::Set(uint8_t reg, uint8_t width, uint32_t value) {
  // Registers are little-endian: the low byte lands at reg. The sum is wider than a byte, so an
  // access at 0xFF stops at the end of the space instead of wrapping to offset 0.
  for (unsigned i = 0; i < width && reg + i < 256; ++i) space_[reg + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t PciFunction::Get(uint8_t reg, uint8_t width) const {
  uint32_t value = 0;
  for (unsigned i = 0; i < width && reg + i < 256; ++i) value |= uint32_t{space_[reg + i]} << (8 * i);
  return value;
}

void PciFunction::SetWriteMask(uint8_t reg, uint8_t width, uint32_t mask) {
  for (unsigned i = 0; i < width && reg + i < 256; ++i) mask_[reg + i] = static_cast<uint8_t>(mask >> (8 * i));
}

uint32_t PciFunction::ReadConfig(uint8_t reg, uint8_t width) { return Get(reg, width); }

void PciFunction::WriteConfig(uint8_t reg, uint8_t width, uint32_t value) {
  // Taken before the loop changes the bytes, because on_write is promised the earlier contents.
  uint32_t old = Get(reg, width);
  for (unsigned i = 0; i < width && reg + i < 256; ++i) {
    uint8_t m = mask_[reg + i];
    uint8_t v = static_cast<uint8_t>(value >> (8 * i));
    // With mask 0x80, old byte 0x12 and written byte 0xFF this gives 0x12 | 0x80 = 0x92.
    space_[reg + i] = static_cast<uint8_t>((space_[reg + i] & ~m) | (v & m));
  }
  // Runs even when the mask let no bit change, so a handler has to compare for itself.
  if (on_write) on_write(reg, width, old);
}

PciFunction *PciHostBridge::Add(PciLocation at, std::unique_ptr<PciFunction> fn) {
  PciFunction *raw = fn.get();
  functions_[at] = std::move(fn);
  selected_address_ = 0;  // the cached lookup may name the function this one replaced
  return raw;
}

PciFunction *PciHostBridge::Find(PciLocation at) const {
  auto it = functions_.find(at);
  return it == functions_.end() ? nullptr : it->second.get();
}

// Mechanism #1: bit 31 enables, bus 23:16, device 15:11, function 10:8, dword register 7:2.
PciFunction *PciHostBridge::Selected(uint8_t *reg) {
  if ((address_ & 0x80000000u) == 0) return nullptr;
  *reg = static_cast<uint8_t>(address_ & 0xFC);
  // The register bits do not choose the function; selected_address_ is 0 (never enabled) when unset.
  const uint32_t function_bits = address_ & ~0xFFu;
  if (function_bits != selected_address_) {
    PciLocation at{static_cast<uint8_t>(address_ >> 16), static_cast<uint8_t>((address_ >> 11) & 0x1F),
                   static_cast<uint8_t>((address_ >> 8) & 0x7)};
    selected_ = Find(at);
    selected_address_ = function_bits;
  }
  return selected_;
}

uint32_t PciHostBridge::IoRead(uint16_t port, uint8_t width) {
  if (port >= 0xCF8 && port < 0xCFC) {
    // Only a dword access reaches the address latch; narrower ones go to the legacy ports behind it.
    return (port == 0xCF8 && width == 4) ? address_ : FloatingValue(width);
  }
  uint8_t reg = 0;
  PciFunction *fn = Selected(&reg);
  if (fn == nullptr) return FloatingValue(width);
  uint8_t offset = static_cast<uint8_t>(port - 0xCFC);
  // The access has to stay inside the four-byte window: a dword at 0xCFE has offset 2, and 2 + 4 >
  // 4.
  if (offset + width > 4) return FloatingValue(width);
  return fn->ReadConfig(static_cast<uint8_t>(reg + offset), width);
}

// Configuration space changes only through writes, never with time; a write to it may have side effects,
// the address latch has none.
uint64_t PciHostBridge::IoSteadyUntil(uint16_t port, uint8_t, bool write) { return !write || port < 0xCFC ? ~0ull : 0; }

void PciHostBridge::IoWrite(uint16_t port, uint8_t width, uint32_t value) {
  if (port >= 0xCF8 && port < 0xCFC) {
    // Bits 30:24 and 1:0 are dropped here, so they read back as zero.
    if (port == 0xCF8 && width == 4) address_ = value & 0x80FFFFFCu;
    return;
  }
  uint8_t reg = 0;
  PciFunction *fn = Selected(&reg);
  if (fn == nullptr) return;
  uint8_t offset = static_cast<uint8_t>(port - 0xCFC);
  if (offset + width > 4) return;
  fn->WriteConfig(static_cast<uint8_t>(reg + offset), width, value);
}

}  // namespace sim
