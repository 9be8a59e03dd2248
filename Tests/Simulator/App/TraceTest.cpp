// SPDX-License-Identifier: BSD-2-Clause-Patent
// The trace writer: lines as the machine makes them, and a trace that stops at its limit with a note.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Simulator/App/Trace.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Scenario/Builtin.h"
#include "Simulator/Scenario/Scenario.h"
#include "Tests/Support/LinkedModule.h"

namespace sim {
namespace {

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Trace, WrittenAsTheRunGoesAndCutAtItsLimit) {
  std::ostringstream whole, cut;
  TraceWriter all(whole), limited(cut, 5);
  const Scenario healthy = ParseScenario(FindBuiltinScenario("healthy")->text, "healthy.toml");
  for (TraceWriter *writer : {&all, &limited}) {
    MachineConfig config = healthy.config;
    config.record_accesses = false;  // the trace needs no log in memory
    config.trace = writer;
    sim::BoardConfig board = healthy.board;
    board.trace = writer;
    Machine machine(test::Linked(config), sim::OnPlatform(board));
    RunScenario(healthy, machine);
  }
  const std::vector<std::string> lines = Lines(whole.str()), first = Lines(cut.str());
  EXPECT_EQ(all.Lines(), lines.size());
  EXPECT_FALSE(all.Cut());
  ASSERT_GT(lines.size(), 100u);
  // Every kind of line, in platform time order.
  for (const char *kind : {"  io    ", "  mmio  ", "  pei   InstallPpi", "  ppi   NvramAccess.WriteRepeat"}) {
    bool found = false;
    for (const std::string &line : lines) found = found || line.find(kind) != std::string::npos;
    EXPECT_TRUE(found) << kind;
  }
  for (size_t i = 1; i < lines.size(); ++i) ASSERT_LE(lines[i - 1].substr(0, 14), lines[i].substr(0, 14)) << i;

  ASSERT_EQ(first.size(), 6u);
  EXPECT_TRUE(limited.Cut());
  EXPECT_EQ(limited.Lines(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(first[i], lines[i]);
  EXPECT_EQ(first[5].substr(14), " us  trace cut here after 5 lines; the run went on");
}

}  // namespace
}  // namespace sim
