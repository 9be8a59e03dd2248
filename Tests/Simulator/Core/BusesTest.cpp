// The buses on their own: which mapping owns a port or address as mappings come and go, and the access
// counters by device name.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include "Simulator/Core/Bus.h"

namespace {

sim::Device *Owner(const sim::Buses &b, uint16_t port) {
  const sim::Buses::Mapping *m = b.FindIo(port);
  return m != nullptr ? m->device : nullptr;
}

sim::Device *MmioOwner(const sim::Buses &b, uint32_t address) {
  const sim::Buses::Mapping *m = b.FindMmio(address);
  return m != nullptr ? m->device : nullptr;
}

// Ports below and above the owner table (0x1000) must agree: the newest mapping wins, and unmapping it
// shows the older one again.
TEST(Buses, NewestMappingWinsAndUnmappingUncoversTheOlderOne) {
  for (const uint16_t base : {uint16_t{0x3F8}, uint16_t{0xE000}}) {
    SCOPED_TRACE(base);
    sim::Buses b;
    sim::Device *wide = b.AddDevice(std::make_unique<sim::Device>("wide"));
    sim::Device *narrow = b.AddDevice(std::make_unique<sim::Device>("narrow"));
    b.MapIo(wide, base, 8);
    b.MapIo(narrow, base + 2, 2);
    EXPECT_EQ(Owner(b, base + 1), wide);
    EXPECT_EQ(Owner(b, base + 2), narrow);
    EXPECT_EQ(Owner(b, base + 3), narrow);
    EXPECT_EQ(Owner(b, base + 8), nullptr);
    EXPECT_EQ(b.FindIo(base + 3)->index, 2);  // the host bridge is device 0

    b.UnmapIo(narrow);
    EXPECT_EQ(Owner(b, base + 2), wide);
    b.MapIo(narrow, base, 1);
    b.UnmapIo(wide);
    EXPECT_EQ(Owner(b, base), narrow);
    EXPECT_EQ(Owner(b, base + 1), nullptr);
    EXPECT_STREQ(Owner(b, 0xCFC)->Name().c_str(), "PCI host bridge");
  }
}

TEST(Buses, MmioNewestMappingWinsAndUnmapsCleanly) {
  sim::Buses b;
  sim::Device *low = b.AddDevice(std::make_unique<sim::Device>("low"));
  sim::Device *high = b.AddDevice(std::make_unique<sim::Device>("high"));
  b.MapMmio(low, 0xFED00000u, 0x1000);
  b.MapMmio(high, 0xFED00800u, 0x100);
  EXPECT_EQ(MmioOwner(b, 0xFED007FFu), low);
  EXPECT_EQ(MmioOwner(b, 0xFED00800u), high);
  EXPECT_EQ(MmioOwner(b, 0xFED00900u), low);
  EXPECT_EQ(MmioOwner(b, 0xFED01000u), nullptr);
  EXPECT_EQ(MmioOwner(b, 0xFECFFFFFu), nullptr);
  b.UnmapMmio(high);
  EXPECT_EQ(MmioOwner(b, 0xFED00800u), low);
}

TEST(Buses, CountsByDeviceNameAndUnclaimedUntilCleared) {
  sim::Buses b;
  b.AddDevice(std::make_unique<sim::Device>("uart"));
  b.CountAccess(1, false);
  b.CountAccess(1, true);
  b.CountAccess(1, true);
  b.CountAccess(-1, false);
  auto stats = b.IoStatistics();
  EXPECT_EQ(stats.size(), 2u);  // a device never touched is left out
  EXPECT_EQ(stats.at("uart").reads, 1u);
  EXPECT_EQ(stats.at("uart").writes, 2u);
  EXPECT_EQ(stats.at("unclaimed").reads, 1u);
  b.ClearStatistics();
  EXPECT_TRUE(b.IoStatistics().empty());
}

}  // namespace
