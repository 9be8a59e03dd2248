// Port and MMIO dispatch, recording, and the PCI configuration mechanism through 0xCF8/0xCFC.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/IoLib.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Tests/Support/LinkedModule.h"
#include "SimTestUtil.h"

namespace {

// Answers reads with port and width folded together, remembers the last write.
class ProbeDevice : public sim::Device {
 public:
  ProbeDevice() : Device("probe") {}
  // The answer encodes the access itself: a 4-byte read of port 0x50C gives 0x1104050C. Widening
  // width to 32 bits before the shift keeps it clear of the port in the low half.
  uint32_t IoRead(uint16_t port, uint8_t width) override { return 0x11000000u | uint32_t{width} << 16 | port; }
  void IoWrite(uint16_t port, uint8_t width, uint32_t value) override {
    last_port = port;
    last_width = width;
    last_value = value;
  }
  uint32_t MmioRead(uint32_t address, uint8_t) override { return address & 0xFF; }
  // Shares last_value with IoWrite but leaves last_port and last_width alone, so those two still
  // describe the latest port write.
  void MmioWrite(uint32_t, uint8_t, uint32_t value) override { last_value = value; }
  uint16_t last_port = 0;
  uint8_t last_width = 0;
  uint32_t last_value = 0;
};

TEST(PortBus, DispatchesToTheClaimingDeviceAndFloatsElsewhere) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  auto *probe = m.Buses().Add<ProbeDevice>();
  // Claims 0x500 to 0x50F. The reads of 0x4FF and 0x510 below probe the ports just outside both
  // ends.
  m.Buses().MapIo(probe, 0x500, 0x10);
  RunOk(m, [&] {
    EXPECT_EQ(IoRead8(0x505), 0x05u);  // truncated to the width
    EXPECT_EQ(IoRead16(0x50E), 0x050Eu);
    EXPECT_EQ(IoRead32(0x50C), 0x1104050Cu);
    EXPECT_EQ(IoRead8(0x510), 0xFFu);
    // This two-byte read reaches into 0x500, yet the port it starts at decides the owner, so the
    // probe is not asked.
    EXPECT_EQ(IoRead16(0x4FF), 0xFFFFu);
    EXPECT_EQ(IoRead32(0x80), 0xFFFFFFFFu);
    IoWrite16(0x502, 0xBEEF);
    IoWrite8(0x600, 0x12);  // nobody listens
  });
  // The later write to 0x600 must not have reached the probe, so its fields still hold the write
  // to 0x502.
  EXPECT_EQ(probe->last_port, 0x502);
  EXPECT_EQ(probe->last_width, 2);
  EXPECT_EQ(probe->last_value, 0xBEEFu);

  const auto &log = m.Recorder().PortLog();
  // Six reads fill entries 0 to 5, the claimed write is entry 6 and the unclaimed write entry 7,
  // where device -1 stands for no owner.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[6].port, 0x502);
  EXPECT_TRUE(log[6].write);
  EXPECT_EQ(m.Buses().DeviceNames().at(log[6].device), "probe");
  EXPECT_EQ(log[7].device, -1);
  EXPECT_LT(log[0].time_ns, log[1].time_ns);
  // The probe's three reads are 0x505, 0x50E and 0x50C; the unclaimed three are 0x510, 0x4FF and
  // 0x80.
  EXPECT_EQ(m.Buses().IoStatistics().at("probe").reads, 3u);
  EXPECT_EQ(m.Buses().IoStatistics().at("probe").writes, 1u);
  EXPECT_EQ(m.Buses().IoStatistics().at("unclaimed").reads, 3u);
}

TEST(PortBus, CountsButDoesNotLogWhenRecordingIsOff) {
  sim::MachineConfig config;
  config.record_accesses = false;
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  RunOk(m, [] {
    IoRead8(0x80);
    IoWrite8(0x80, 1);
  });
  EXPECT_TRUE(m.Recorder().PortLog().empty());
  EXPECT_EQ(m.Buses().IoStatistics().at("unclaimed").reads, 1u);
  EXPECT_EQ(m.Buses().IoStatistics().at("unclaimed").writes, 1u);
}

// A run that polls for minutes keeps a bounded log; a trace sink still sees every access, in order.
TEST(PortBus, LogsStopAtTheLimitWhileTheTraceSinkSeesEverything) {
  struct Sink : sim::TraceSink {
    std::vector<uint16_t> ports;
    void Port(const sim::Machine &, const sim::PortAccess &a) override { ports.push_back(a.port); }
    // MMIO accesses go into the same vector as a 0xFFFF marker, a port this run does not touch, so
    // one comparison checks the order across both kinds.
    void Mmio(const sim::Machine &, const sim::MmioAccess &) override { ports.push_back(0xFFFF); }
    void Pei(const sim::Machine &, const sim::PeiCall &) override {}
  } sink;
  alignas(4) static uint8_t plain[4] = {};
  // The cast keeps 32 bits, so the array has to sit below 4 GiB for the MMIO access to reach it.
  const auto plain_at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(plain));
  for (const bool record : {true, false}) {
    SCOPED_TRACE(record);
    // Both rounds share the sink, so the ports of the first must go before the second is compared.
    sink.ports.clear();
    sim::MachineConfig config;
    config.record_accesses = record;
    // The port and MMIO logs share this limit. Of six accesses, port 0x80, the MMIO read and port
    // 0x81 are kept, which makes two port entries and one MMIO entry; 0x82 to 0x84 count as
    // dropped. With recording off nothing counts as dropped.
    config.access_log_limit = 3;
    config.trace = &sink;
    sim::Machine m(test::Linked(config), sim::OnPlatform());
    RunOk(m, [&] {
      IoRead8(0x80);
      MmioRead8(plain_at);
      for (uint16_t port = 0x81; port < 0x85; ++port) IoWrite8(port, 1);
    });
    EXPECT_EQ(sink.ports, (std::vector<uint16_t>{0x80, 0xFFFF, 0x81, 0x82, 0x83, 0x84}));
    EXPECT_EQ(m.Recorder().PortLog().size(), record ? 2u : 0u);
    EXPECT_EQ(m.Recorder().MmioLog().size(), record ? 1u : 0u);
    EXPECT_EQ(m.Recorder().DroppedAccesses(), record ? 3u : 0u);
    EXPECT_EQ(m.Buses().IoStatistics().at("unclaimed").writes, 4u) << "counted all the same";
  }
}

TEST(MmioBus, ClaimedRangesGoToTheDeviceTheRestToMemory) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  auto *probe = m.Buses().Add<ProbeDevice>();
  alignas(4) static uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t plain_at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(plain));
  m.Buses().MapMmio(probe, 0xFED00000u, 0x1000);
  RunOk(m, [&] {
    EXPECT_EQ(MmioRead8(0xFED00042u), 0x42u);
    MmioWrite32(0xFED00010u, 0xCAFEF00Du);
    // No device claims this address, so the read reaches the array itself, lowest byte first: 1,
    // 2, 3, 4 reads as 0x04030201.
    EXPECT_EQ(MmioRead32(plain_at), 0x04030201u);
    MmioWrite16(plain_at + 4, 0xAABB);
  });
  EXPECT_EQ(probe->last_value, 0xCAFEF00Du);
  EXPECT_EQ(plain[4], 0xBB);
  EXPECT_EQ(plain[5], 0xAA);
  // Accesses that fall through to memory are logged too, with device -1.
  ASSERT_EQ(m.Recorder().MmioLog().size(), 4u);
  EXPECT_EQ(m.Recorder().MmioLog()[3].address, plain_at + 4);
  EXPECT_EQ(m.Recorder().MmioLog()[3].device, -1);
}

// Builds the value for port 0xCF8, with the enable bit on top: 0:31.0 register 0x40 gives
// 0x8000F840. The low two bits of reg are dropped, since the data port from 0xCFC to 0xCFF picks
// the byte. Nothing masks dev or fn, so they must stay within 31 and 7 or they spill into the next
// field.
uint32_t ConfigAddress(unsigned bus, unsigned dev, unsigned fn, unsigned reg) {
  return 0x80000000u | bus << 16 | dev << 11 | fn << 8 | (reg & 0xFC);
}

TEST(PciHostBridge, ConfigurationCyclesReachRegisteredFunctionsOnly) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  RunOk(m, [&] {
    IoWrite32(0xCF8, ConfigAddress(0, 31, 0, 0));
    EXPECT_EQ(IoRead32(0xCF8), ConfigAddress(0, 31, 0, 0));
    EXPECT_EQ(IoRead32(0xCFC), 0x29188086u);
    EXPECT_EQ(IoRead16(0xCFE), 0x2918u);  // sub-dword data ports select the byte lanes
    EXPECT_EQ(IoRead8(0xCFD), 0x80u);

    IoWrite32(0xCF8, ConfigAddress(0, 31, 0, 0x40));
    IoWrite32(0xCFC, 0xFFFFFFFFu);
    EXPECT_EQ(IoRead32(0xCFC), 0x0000FF81u);  // bits 15:7 writable, bit 0 an I/O BAR
    // Port 0xCFD is byte 1 of the register, so 0xFF81 becomes 0x0681 and the low byte stays.
    IoWrite8(0xCFD, 0x06);
    EXPECT_EQ(IoRead16(0xCFC), 0x0681u);

    // No function is registered at 0:30.0, so the read floats to all ones.
    IoWrite32(0xCF8, ConfigAddress(0, 30, 0, 0));
    EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
    IoWrite32(0xCF8, ConfigAddress(1, 0, 2, 0) & 0x7FFFFFFFu);  // enable bit clear: no cycle
    EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
    // This function answered above, so all ones here can come only from the cleared enable bit.
    IoWrite32(0xCF8, ConfigAddress(0, 31, 0, 0) & 0x7FFFFFFFu);
    EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
  });
}

TEST(PciHostBridge, RegisteredFunctionSeesMaskedWritesAndHook) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  auto fn = std::make_unique<sim::PciFunction>(0x1234, 0x5678, 0xFF000000u);
  fn->SetWriteMask(0x10, 4, 0xFFFFF000u);
  int hooked = 0;
  uint32_t before = 0;
  // The hook runs after a configuration write and is handed the value from before it, here the 4
  // that Set stored.
  fn->on_write = [&](uint8_t reg, uint8_t width, uint32_t old) {
    ++hooked;
    EXPECT_EQ(reg, 0x10);
    EXPECT_EQ(width, 4);
    before = old;
  };
  // The bus takes over the function and fn is empty afterwards, so the test goes on through the
  // returned pointer.
  sim::PciFunction *raw = m.Buses().AddPciFunction({1, 0, 2}, std::move(fn));
  // Set goes past the write mask and the hook: bit 2 is outside the mask yet gets stored, and
  // hooked still ends at 1.
  raw->Set(0x10, 4, 0x00000004u);
  RunOk(m, [&] {
    IoWrite32(0xCF8, ConfigAddress(1, 0, 2, 0x10));
    IoWrite32(0xCFC, 0xFEDC1234u);
    // The mask lets bits 31:12 through: 0xFEDC1234 leaves 0xFEDC1000, and the 4 already in the
    // protected bits stays.
    EXPECT_EQ(IoRead32(0xCFC), 0xFEDC1004u);
    IoWrite32(0xCF8, ConfigAddress(1, 0, 2, 0));
    EXPECT_EQ(IoRead32(0xCFC), 0x56781234u);
  });
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(before, 0x00000004u);
}

// The bridge remembers which function its latch selects: one registered or replaced at that location
// while the latch stays must answer the next data read, not the one looked up before.
TEST(PciHostBridge, FunctionAddedUnderAnUnchangedLatchAnswersAtOnce) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  RunOk(m, [&] {
    IoWrite32(0xCF8, ConfigAddress(2, 3, 1, 0));
    // This read makes the bridge look the location up and find nothing, a result it must not hold
    // on to.
    EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
  });
  m.Buses().AddPciFunction({2, 3, 1}, std::make_unique<sim::PciFunction>(0x1234, 0x5678, 0));
  // There must be no new write to 0xCF8 before this read, or the test would no longer cover an
  // unchanged latch.
  RunOk(m, [&] { EXPECT_EQ(IoRead32(0xCFC), 0x56781234u); });
  m.Buses().AddPciFunction({2, 3, 1}, std::make_unique<sim::PciFunction>(0xABCD, 0x0001, 0));
  RunOk(m, [&] {
    EXPECT_EQ(IoRead32(0xCFC), 0x0001ABCDu);
    IoWrite32(0xCF8, ConfigAddress(2, 3, 1, 0x08));  // another register of the same function
    EXPECT_EQ(IoRead32(0xCFC), 0u);
  });
}

}  // namespace
