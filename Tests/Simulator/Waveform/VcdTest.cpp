// The dump writer: declarations and initial levels, changes handed in out of order written in time order
// once flushed, a repeated level written not at all.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Waveform/Vcd.h"

#include <gtest/gtest.h>

#include <sstream>

#include "VcdRead.h"

namespace sim {
namespace {

TEST(VcdWriter, WritesChangesInTimeOrderOnlyOnceFlushedAndOnlyWhereTheLevelChanges) {
  std::ostringstream out;
  VcdWriter vcd(out, "platform", "test");
  const auto line = vcd.Wire("line", true);
  const auto tick = vcd.Event("tick");
  vcd.Change(line, 300, false);
  vcd.Change(line, 100, true);  // the level it has: nothing to write
  vcd.Pulse(tick, 200);
  vcd.Pulse(tick, 200);  // an event counts every time
  vcd.Flush(250);
  const std::string flushed = out.str();
  EXPECT_NE(flushed.find("$timescale 1ns $end"), std::string::npos);
  EXPECT_NE(flushed.find("$var wire 1 ! line $end"), std::string::npos);
  EXPECT_NE(flushed.find("$var event 1 \" tick $end"), std::string::npos);
  EXPECT_NE(flushed.find("$dumpvars\n1!\n$end\n"), std::string::npos);
  EXPECT_EQ(flushed.find("0!"), std::string::npos) << "the change at 300 waits for its flush";

  vcd.Change(line, 260, true);  // still the level as written
  vcd.Change(line, 400, true);
  vcd.Finish(1000);
  const vcdtest::Dump dump = vcdtest::Read(out.str());
  EXPECT_TRUE(dump.ordered);
  using Changes = std::vector<std::pair<uint64_t, bool>>;
  EXPECT_EQ(dump.changes.at("line"), (Changes{{300, false}, {400, true}}));
  EXPECT_EQ(dump.changes.at("tick"), (Changes{{200, true}, {200, true}}));
  EXPECT_EQ(dump.end_ns, 1000u);
  EXPECT_EQ(vcd.Changes(), 4u);
}

}  // namespace
}  // namespace sim
