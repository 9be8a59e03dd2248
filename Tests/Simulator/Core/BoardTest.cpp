// A machine and its board: without one it is bare (CPU, buses, memory), with one given to it the board
// gets the machine's parts and adds itself to them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <Library/IoLib.h>

#include "Simulator/Core/Machine.h"

namespace {

class Latch : public sim::Device {
 public:
  Latch() : Device("latch") {}
  uint32_t IoRead(uint16_t, uint8_t) override { return value; }
  void IoWrite(uint16_t, uint8_t, uint32_t v) override { value = v; }
  uint32_t value = 0x5A;
};

class TestBoard final : public sim::Board {
 public:
  TestBoard(const sim::MachineParts &parts, uint8_t mark) : machine(&parts.machine) {
    parts.buses.MapIo(parts.buses.AddDevice(std::make_unique<Latch>()), 0x600, 1);
    parts.memory.WriteNvram(0x10, {mark});
    parts.recorder.RecordDebugMessage(1, "board up");
    ++Built();
  }
  // The machine's parts are still there while the board goes (the sanitizer build sees it if not).
  ~TestBoard() override {
    machine->Memory().WriteNvram(0x10, {0});
    machine->Recorder().RecordDebugMessage(1, "board down");
    ++Gone();
  }
  CONST EFI_PEI_SERVICES **PeiServices() const override { return nullptr; }
  uint32_t HandshakeReads() const override { return 7; }
  void ClearLogs() override { ++Cleared(); }

  static int &Built() {
    static int n = 0;
    return n;
  }
  static int &Gone() {
    static int n = 0;
    return n;
  }
  static int &Cleared() {
    static int n = 0;
    return n;
  }
  sim::Machine *machine;
};

bool gEntered = false;
EFI_STATUS EFIAPI Entry(EFI_PEI_FILE_HANDLE, CONST EFI_PEI_SERVICES **) {
  gEntered = true;
  return EFI_SUCCESS;
}

// This program links no board (and no module) of its own.
TEST(MachineBoard, WithoutABoardTheMachineIsBare) {
  sim::MachineConfig config;
  config.module_entry = Entry;
  sim::Machine m(config, sim::BoardFactory{});
  EXPECT_EQ(m.GetBoard(), nullptr);
  EXPECT_EQ(m.Buses().DeviceNames(), (std::vector<std::string>{"PCI host bridge"}));
  EXPECT_EQ(m.Boot(), EFI_NOT_FOUND);
  EXPECT_EQ(m.LastOutcome().text, "no board");
  EXPECT_FALSE(gEntered);  // a PEIM needs a services table
  const sim::SendRecord send = m.Send(1, {0x41});
  EXPECT_FALSE(send.located);
  EXPECT_TRUE(m.Recorder().Sends().empty());
  uint32_t value = 0;
  EXPECT_EQ(m.RunModuleCode([&] { value = IoRead8(0x3F8); }).kind, sim::Outcome::completed);
  EXPECT_EQ(value, 0xFFu);  // no UART on a bare machine
}

TEST(MachineBoard, AGivenBoardBuildsOnTheMachinesPartsAndGoesBeforeThem) {
  TestBoard::Built() = TestBoard::Gone() = TestBoard::Cleared() = 0;
  {
    sim::Machine m({}, [](const sim::MachineParts &parts) { return std::make_unique<TestBoard>(parts, 2); });
    auto *board = static_cast<TestBoard *>(m.GetBoard());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->machine, &m);
    EXPECT_EQ(m.Memory().NvramBytes(0x10, 1), std::vector<uint8_t>{2});
    ASSERT_EQ(m.Recorder().DebugLog().size(), 1u);
    m.ClearLogs();
    EXPECT_EQ(TestBoard::Cleared(), 1);
    // The machine runs only the module it is told of: none here.
    EXPECT_EQ(m.Boot(), EFI_NOT_FOUND);
    EXPECT_EQ(m.LastOutcome().text, "no module linked");
    uint32_t before = 0, after = 0;
    m.RunModuleCode([&] {
      before = IoRead8(0x600);
      IoWrite8(0x600, 0x33);
      after = IoRead8(0x600);
    });
    EXPECT_EQ(before, 0x5Au);
    EXPECT_EQ(after, 0x33u);
    EXPECT_EQ(m.Buses().IoStatistics().at("latch").reads, 2u);
  }
  EXPECT_EQ(TestBoard::Built(), 1);
  EXPECT_EQ(TestBoard::Gone(), 1);
}

}  // namespace
