// The fault point table: every name a scenario may use reaches the call it names, and only those names.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <string>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/FaultPoint.h"
#include "Simulator/Core/Machine.h"
#include "Tests/Support/LinkedModule.h"

namespace {

TEST(FaultPoints, NamesParseBackAndTraceSpellingsDoNot) {
  for (const sim::FaultPointInfo &info : sim::kFaultPoints) {
    SCOPED_TRACE(info.name);
    sim::FaultPoint point{};
    ASSERT_TRUE(sim::ParseFaultPoint(info.name, &point));
    EXPECT_EQ(point, info.point);
    EXPECT_EQ(sim::FaultCall(info.name).Point(), info.point);
    EXPECT_NE(sim::FaultPointNames().find(info.name), std::string::npos);
    if (info.trace != nullptr && std::string(info.trace) != info.name) {
      EXPECT_FALSE(sim::ParseFaultPoint(info.trace, &point));
    }
  }
  sim::FaultPoint point{};
  for (const char *wrong : {"GpoReed", "gporead", "", "LocatePpi:", "GpoRead "})
    EXPECT_FALSE(sim::ParseFaultPoint(wrong, &point)) << wrong;
}

// What one boot and one timed-out send show, enough to tell any failed platform call from none.
std::string Signature(const sim::Machine &m) {
  std::string out = sim::StatusName(m.EntryStatus()) + ";";
  for (const sim::SendRecord &s : m.Recorder().Sends()) out += sim::SendResultName(s) + ",";
  out += ";codes " + std::to_string(m.Recorder().StatusCodes().size()) + ";polls " +
         std::to_string(sim::BoardOf(m).CricGpoReads());
  out += ";mp " + std::to_string(sim::BoardOf(m).Calls().MpReceived().size());
  for (int row = 0; row < 25; ++row) out += ";" + m.Memory().ScreenRow(row);
  return out;
}

std::string RunWith(std::vector<sim::FaultRule> faults) {
  sim::MachineConfig config;
  sim::BoardConfig board;
  config.record_accesses = false;
  board.mp.ack = sim::MpConfig::never;  // the timeout and the notice: every point is called
  board.generic_bmc_notice = true;      // so a PCD read that answers FALSE changes the notice
  config.faults = std::move(faults);
  sim::Machine m(test::Linked(config), sim::OnPlatform(board));
  m.Boot();
  m.Send(1, std::vector<uint8_t>{'x'});
  return Signature(m);
}

// A point the platform never checks would make its rule a silent no-op, as a misspelt name once did.
TEST(FaultPoints, EveryPointFailsTheCallItNames) {
  const std::string healthy = RunWith({});
  for (const sim::FaultPointInfo &info : sim::kFaultPoints) {
    SCOPED_TRACE(info.name);
    EXPECT_NE(RunWith({{info.point, 0, EFI_DEVICE_ERROR}}), healthy);
  }
}

}  // namespace
