// The machine's buses: the devices it carries, the port I/O map with a per-port owner table, the MMIO
// map, the PCI host bridge behind 0xCF8/0xCFC, and the per-device access counters.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_BUS_H_
#define SIMULATOR_CORE_BUS_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Device.h"
#include "Pci.h"
#include "Records.h"

namespace sim {

class Buses {
 public:
  struct Mapping {
    uint32_t base;
    uint32_t size;
    Device *device;
    int index;  // into DeviceNames()
  };

  // The host bridge is the first device and owns 0xCF8-0xCFF.
  Buses();
  Buses(const Buses &) = delete;
  Buses &operator=(const Buses &) = delete;

  Device *AddDevice(std::unique_ptr<Device> device);
  template <class T, class... Args>
  T *Add(Args &&...args) {
    return static_cast<T *>(AddDevice(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  const std::vector<std::string> &DeviceNames() const { return device_names_; }

  void MapIo(Device *device, uint16_t base, uint32_t count);  // later maps win over earlier ones
  void UnmapIo(Device *device);
  void MapMmio(Device *device, uint32_t base, uint32_t size);  // likewise
  void UnmapMmio(Device *device);

  // The newest mapping covering the port or address, or null.
  const Mapping *FindIo(uint16_t port) const {
    if (port < kPortTableSize) {
      const uint8_t owner = port_owner_[port];
      return owner == 0 ? nullptr : &io_map_[owner - 1];
    }
    return FindIoAbove(port);
  }
  const Mapping *FindMmio(uint32_t address) const {
    for (const Mapping &m : mmio_map_)
      if (address >= m.base && address - m.base < m.size) return &m;
    return nullptr;
  }

  const std::vector<Mapping> &MmioMap() const { return mmio_map_; }

  PciFunction *AddPciFunction(PciLocation at, std::unique_ptr<PciFunction> fn) { return pci_->Add(at, std::move(fn)); }
  PciFunction *FindPciFunction(PciLocation at) const { return pci_->Find(at); }

  // device: a Mapping's index, -1 for an access nobody claimed.
  // count: accesses at once (the rounds of a polling loop the clock moved over count as made).
  void CountAccess(int device, bool write, uint64_t count = 1) {
    IoStats &stats = io_stats_[static_cast<size_t>(device + 1)];  // a slot per device from AddDevice on
    (write ? stats.writes : stats.reads) += count;
  }
  std::map<std::string, IoStats> IoStatistics() const;  // by device name; "unclaimed" for the rest
  void ClearStatistics() { io_stats_.assign(io_stats_.size(), IoStats{}); }

 private:
  int DeviceIndex(const Device *device) const;
  const Mapping *FindIoAbove(uint16_t port) const;
  void RebuildPortOwners();

  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::string> device_names_;
  std::vector<Mapping> io_map_;
  // Legacy devices sit below 0x1000; the owners of those ports are a table lookup.
  static constexpr uint32_t kPortTableSize = 0x1000;
  std::array<uint8_t, kPortTableSize> port_owner_{};  // per port: 1 + index into io_map_ (the newest), or 0
  std::vector<Mapping> mmio_map_;                     // newest first
  PciHostBridge *pci_ = nullptr;
  std::vector<IoStats> io_stats_{1};  // by device index + 1; slot 0 counts unclaimed accesses
};

}  // namespace sim

#endif
