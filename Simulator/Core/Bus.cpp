// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Bus.h"

#include <stdexcept>

namespace sim {

Buses::Buses() {
  pci_ = static_cast<PciHostBridge *>(AddDevice(std::make_unique<PciHostBridge>()));
  MapIo(pci_, 0xCF8, 8);
}

Device *Buses::AddDevice(std::unique_ptr<Device> device) {
  devices_.push_back(std::move(device));
  device_names_.push_back(devices_.back()->Name());
  io_stats_.emplace_back();
  return devices_.back().get();
}

int Buses::DeviceIndex(const Device *device) const {
  for (size_t i = 0; i < devices_.size(); ++i)
    if (devices_[i].get() == device) return static_cast<int>(i);
  return -1;
}

void Buses::MapIo(Device *device, uint16_t base, uint32_t count) {
  // Appended, so earlier indices stay valid; the newest mapping of a port wins.
  if (io_map_.size() >= 255) throw std::runtime_error("too many port mappings");
  io_map_.push_back(Mapping{base, count, device, DeviceIndex(device)});
  for (uint32_t port = base; port < uint32_t{base} + count && port < kPortTableSize; ++port)
    port_owner_[port] = static_cast<uint8_t>(io_map_.size());
}

void Buses::UnmapIo(Device *device) {
  for (auto it = io_map_.begin(); it != io_map_.end();) it = it->device == device ? io_map_.erase(it) : it + 1;
  RebuildPortOwners();
}

void Buses::MapMmio(Device *device, uint32_t base, uint32_t size) {
  mmio_map_.insert(mmio_map_.begin(), Mapping{base, size, device, DeviceIndex(device)});
}

void Buses::UnmapMmio(Device *device) {
  for (auto it = mmio_map_.begin(); it != mmio_map_.end();) it = it->device == device ? mmio_map_.erase(it) : it + 1;
}

// Polling loops read one port hundreds of times per delay, so the owner of each port is a table lookup.
void Buses::RebuildPortOwners() {
  port_owner_.fill(0);
  for (size_t i = 0; i < io_map_.size(); ++i) {
    const Mapping &m = io_map_[i];
    for (uint32_t port = m.base; port < m.base + m.size && port < kPortTableSize; ++port)
      port_owner_[port] = static_cast<uint8_t>(i + 1);
  }
}

// Ports above the table are rare: the newest mapping that covers the port.
const Buses::Mapping *Buses::FindIoAbove(uint16_t port) const {
  for (size_t i = io_map_.size(); i-- > 0;) {
    const Mapping &m = io_map_[i];
    if (port >= m.base && port - m.base < m.size) return &m;
  }
  return nullptr;
}

std::map<std::string, IoStats> Buses::IoStatistics() const {
  std::map<std::string, IoStats> by_name;
  for (size_t slot = 0; slot < io_stats_.size(); ++slot) {
    if (io_stats_[slot].reads == 0 && io_stats_[slot].writes == 0) continue;
    by_name[slot == 0 ? std::string("unclaimed") : device_names_[slot - 1]] = io_stats_[slot];
  }
  return by_name;
}

}  // namespace sim
