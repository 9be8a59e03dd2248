// Runs that do not end normally (dead loop, hang) come back as outcomes; the machine goes on after them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>
#include <Library/IoLib.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Tests/Support/LinkedModule.h"
#include "SimTestUtil.h"

namespace {

TEST(RunOutcome, DeadLoopUnwindsToTheRunAndTheMachineGoesOn) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  bool after = false;
  sim::Outcome outcome = m.RunModuleCode([&] {
    IoWrite8(0x80, 0x11);
    CpuDeadLoop();
    after = true;
  });
  EXPECT_EQ(outcome.kind, sim::Outcome::dead_loop);
  EXPECT_EQ(outcome.text.rfind("dead loop at t=", 0), 0u) << outcome.text;
  EXPECT_FALSE(after);
  RunOk(m, [] { IoWrite8(0x80, 0x22); });
  EXPECT_EQ(m.Recorder().PortLog().back().value, 0x22u);
}

TEST(RunOutcome, NestedRunsUnwindOnlyTheInnerOne) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  sim::Outcome inner;
  RunOk(m, [&] { inner = m.RunModuleCode([] { CpuDeadLoop(); }); });
  EXPECT_EQ(inner.kind, sim::Outcome::dead_loop);
}

TEST(RunOutcome, EndlessPollIsAHangNamingThePort) {
  sim::MachineConfig config;
  config.spin_limit_ns = 1'000'000'000ull;
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  sim::Outcome outcome = m.RunModuleCode([] {
    while ((IoRead8(0x1FD) & 0x80) != 0) {  // nothing answers: the port floats high
    }
  });
  EXPECT_EQ(outcome.kind, sim::Outcome::hung);
  EXPECT_EQ(outcome.text.rfind("hung: polling port 0x1FD at t=", 0), 0u) << outcome.text;
  EXPECT_LT(m.Clock().NowNs(), 1'100'000'000ull);
}

TEST(RunOutcome, PlatformTimeLimitEndsARunThatNeverPollsOneThing) {
  sim::MachineConfig config;
  config.hang_limit_ns = 50'000'000ull;
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  sim::Outcome outcome = m.RunModuleCode([] {
    for (;;) {
      IoWrite8(0x80, 0);
      IoRead8(0x61);
    }
  });
  EXPECT_EQ(outcome.kind, sim::Outcome::hung);
  EXPECT_EQ(outcome.text.rfind("hung: platform time limit passed at t=50", 0), 0u) << outcome.text;
}

// The limit is per run of module code (the boot, one send): many short runs never add up to a hang,
// and a nested run shares its outer run's limit.
TEST(RunOutcome, PlatformTimeLimitIsPerRun) {
  sim::MachineConfig config;
  config.hang_limit_ns = 50'000'000ull;
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  for (int i = 0; i < 10; ++i)
    RunOk(m, [&] {
      m.Clock().Advance(40'000'000ull);
      IoWrite8(0x80, 0);
    });
  EXPECT_GT(m.Clock().NowNs(), 400'000'000ull);
  sim::Outcome inner;
  const sim::Outcome outer = m.RunModuleCode([&] {
    m.Clock().Advance(40'000'000ull);
    inner = m.RunModuleCode([&] {
      m.Clock().Advance(20'000'000ull);
      IoWrite8(0x80, 0);
    });
  });
  EXPECT_EQ(inner.kind, sim::Outcome::hung) << inner.text;
  EXPECT_EQ(outer.kind, sim::Outcome::completed) << outer.text;
}

}  // namespace
