// The NVRAM device: its PCI function at bus 1, device 0, function 2, whose register 0x24 holds the base
// of a memory window onto the NVRAM store, and the window itself. Firmware copies from the window with
// plain loads, so the base is the store's real address in this process.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../Core/Device.h"
#include "../Core/Pci.h"

namespace sim {

class Machine;

class NvramDevice : public Device {
 public:
  enum class Mode {
    kMmio,          // the window answers: loads and stores reach the store
    kMmioNoAnswer,  // the function is there, but the window drops writes and reads all ones
    kAbsent,        // no function: its configuration space reads all ones
  };
  static constexpr PciLocation kLocation{1, 0, 2};
  static constexpr std::uint8_t kWindowBaseRegister = 0x24;
  static constexpr std::uint16_t kVendorId = 0x4C4B;  // a fixed identity of our own
  static constexpr std::uint16_t kDeviceId = 0x4E56;

  NvramDevice(std::uint8_t *store, std::size_t size, Mode mode = Mode::kMmio);
  // Adds the window (mapped over the store's own addresses) and the PCI function to the machine.
  static NvramDevice *Attach(Machine &machine, Mode mode = Mode::kMmio);

  // "mmio", "mmio-no-answer" or "absent"; false for any other name.
  static bool ParseMode(const std::string &name, Mode *mode);
  static const char *ModeName(Mode mode);

  Mode GetMode() const { return mode_; }
  void SetMode(Mode mode) { mode_ = mode; }
  std::uint32_t WindowBase() const;
  std::size_t WindowSize() const { return size_; }

  // The window through the MMIO primitives, at absolute addresses.
  std::uint32_t MmioRead(std::uint32_t address, std::uint8_t width) override;
  void MmioWrite(std::uint32_t address, std::uint8_t width, std::uint32_t value) override;
  // Firmware copies the window with plain loads; the probe dword is where it asks whether the window
  // answers, with one 32-bit store and load, the accesses the host build's seam sees.
  static constexpr std::uint32_t kProbeOffset = 0x2D;
  bool MmioIsMemory(std::uint32_t address, std::uint8_t width) const override;
  // The window is plain memory: nothing in it changes with time, and a store repeated changes nothing.
  std::uint64_t MmioSteadyUntil(std::uint32_t, std::uint8_t, bool) override { return ~0ull; }

  // The PCI function that publishes the window; its configuration follows the device's mode.
  class Function : public PciFunction {
   public:
    explicit Function(const NvramDevice *device);
    std::uint32_t ReadConfig(std::uint8_t reg, std::uint8_t width) override;
    void WriteConfig(std::uint8_t reg, std::uint8_t width, std::uint32_t value) override;

   private:
    const NvramDevice *device_;
  };

 private:
  std::uint8_t *store_;
  std::size_t size_;
  Mode mode_;
};

}  // namespace sim
