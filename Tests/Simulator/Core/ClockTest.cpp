// Platform time: the TSC and PM timer rates, the ACPI decode following the LPC bridge, and the spin
// fast-forward that keeps long busy-waits accurate.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Tests/Support/LinkedModule.h"
#include "SimTestUtil.h"

namespace {

void SetAcpi(uint16_t base, bool enable) {
  IoWrite32(0xCF8, 0x8000F840u);  // 0:31.0 register 0x40
  IoWrite32(0xCFC, base);
  IoWrite32(0xCF8, 0x8000F844u);
  IoWrite8(0xCFC, enable ? 0x80 : 0x00);
}

TEST(Clock, TscCountsAtTheConfiguredRate) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  UINT64 first = 0, second = 0;
  RunOk(m, [&] {
    first = AsmReadTsc();
    m.Clock().Advance(1'000'000);
    second = AsmReadTsc();
  });
  // 1 ms at 2.4 GHz plus the cost of the second read.
  EXPECT_NEAR(static_cast<double>(second - first), 2'400'000.0, 100.0);
}

TEST(AcpiPmTimer, DecodesOnlyWhereTheBridgeProgramsIt) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  RunOk(m, [&] {
    EXPECT_EQ(IoRead32(0x408), 0xFFFFFFFFu);  // decode off at reset
    SetAcpi(0x400, true);
    UINT32 a = IoRead32(0x408);
    m.Clock().Advance(1'000'000);
    UINT32 b = IoRead32(0x408);
    EXPECT_EQ(a & 0xFF000000u, 0u);
    // 1 ms plus the second read, which counts as the next poll of the same port.
    EXPECT_GE(b - a, 3579u);
    EXPECT_LE(b - a, 3590u);

    SetAcpi(0x600, true);  // the whole block moves with the base
    EXPECT_EQ(IoRead32(0x408), 0xFFFFFFFFu);
    EXPECT_EQ(IoRead32(0x608) & 0xFF000000u, 0u);
    EXPECT_NE(IoRead32(0x608), 0xFFFFFFFFu);

    SetAcpi(0x600, false);
    EXPECT_EQ(IoRead32(0x608), 0xFFFFFFFFu);
  });
}

TEST(AcpiPmTimer, PresetDecodeAndWrapAt24Bits) {
  sim::MachineConfig config;
  sim::BoardConfig board;
  board.acpi_base = 0x600;
  board.acpi_enabled = true;
  sim::Machine m(test::Linked(config), sim::OnPlatform(board));
  RunOk(m, [&] {
    // 2^24 ticks take about 4.687 s; just past that the counter has wrapped to a small value.
    m.Clock().Advance(4'687'500'000ull);
    UINT32 wrapped = IoRead32(0x608);
    EXPECT_LT(wrapped, 0x1000u);
    EXPECT_EQ(IoRead8(0x60B), 0u);
  });
}

// A busy-wait on the PM timer, as firmware calibrates against it.
uint64_t PollPmTimer(sim::Machine &m, uint32_t ticks) {
  uint64_t start = 0;
  RunOk(m, [&] {
    SetAcpi(0x400, true);
    start = m.Clock().NowNs();
    UINT32 first = IoRead32(0x408);
    while (((IoRead32(0x408) - first) & 0xFFFFFF) < ticks) {
      CpuPause();
    }
  });
  return m.Clock().NowNs() - start;
}

TEST(SpinFastForward, LongPollsStayAccurateAndStepOnlyUpToALimit) {
  struct Case {
    uint32_t ticks;
    double expected_ns;
  } cases[] = {{3579, 999'848.0}, {35795, 9'999'860.0}, {357954, 99'999'860.0}};
  for (const Case &c : cases) {
    sim::Machine m(test::Linked(), sim::OnPlatform());
    uint64_t took = PollPmTimer(m, c.ticks);
    SCOPED_TRACE(c.ticks);
    EXPECT_GE(static_cast<double>(took), c.expected_ns * 0.999);
    EXPECT_LE(static_cast<double>(took), c.expected_ns * 1.02);
    // Round by round up to the limit, then geometric growth: the poll count past it grows with the log of
    // the wait, not with the wait.
    EXPECT_LT(m.Buses().IoStatistics().at("ACPI PM block").reads, sim::Clock::kStepReads + 1000u);
  }
}

TEST(SpinFastForward, MicroSecondDelayTakesTheCalibrationAndTheDelay) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  uint64_t start = 0;
  RunOk(m, [&] {
    start = m.Clock().NowNs();
    MicroSecondDelay(1000);
  });
  // 1 ms of calibration against the PM timer plus the 1 ms delay itself.
  EXPECT_NEAR(static_cast<double>(m.Clock().NowNs() - start), 2'000'000.0, 40'000.0);
}

// Repeated delays are jumped once the machine knows their length (the first of a length runs round by
// round), and stay as accurate, as does a delay of another length after them.
TEST(SpinFastForward, RepeatedDelaysStayAccurateAndAnotherLengthStaysClose) {
  sim::Machine m(test::Linked(), sim::OnPlatform());
  struct Step {
    UINTN us;
    double expected_ns;  // the 1 ms calibration plus the delay
    double tolerance;
  } steps[] = {{1000, 2'000'000, 0.02}, {1000, 2'000'000, 0.02}, {1000, 2'000'000, 0.02},
               {100, 1'100'000, 0.02},  {1000, 2'000'000, 0.02}, {10, 1'010'000, 0.02}};
  uint64_t jumps_first = 0, jumps_third = 0;
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    uint64_t start = 0, took = 0;
    const uint64_t jumps_before = m.Clock().Jumps();
    RunOk(m, [&] {
      start = m.Clock().NowNs();
      MicroSecondDelay(steps[i].us);
      took = m.Clock().NowNs() - start;
    });
    SCOPED_TRACE(i);
    EXPECT_GE(static_cast<double>(took), steps[i].expected_ns * 0.999);
    EXPECT_LE(static_cast<double>(took), steps[i].expected_ns * (1 + steps[i].tolerance));
    const uint64_t jumps = m.Clock().Jumps() - jumps_before;
    if (i == 0) jumps_first = jumps;
    if (i == 2) jumps_third = jumps;
  }
  // The calibration and the wait, each moved over in one jump.
  EXPECT_EQ(jumps_first, 0u);
  EXPECT_EQ(jumps_third, 2u);
}

}  // namespace

// ---------------------------------------------------------------- the clock on its own

namespace clock_alone {

using Prim = sim::Clock::Prim;

// Reads one key until wait_ns have passed since the first read, as a polling loop does; the reads it took.
uint32_t Poll(sim::Clock &clock, Prim prim, uint32_t key, uint64_t wait_ns, uint64_t *took_ns) {
  const uint64_t start = clock.NowNs();
  uint32_t reads = 0;
  do {
    EXPECT_FALSE(clock.Charge(prim, key, 1000));
    ++reads;
  } while (clock.NowNs() - start < wait_ns);
  *took_ns = clock.NowNs() - start;
  return reads;
}

TEST(ClockAlone, PollsOfAnyLengthEndAccuratelyAndTheLearnedLengthCarriesOver) {
  const uint64_t waits[] = {50'000, 1'000'000, 2'000'000'000ull};
  for (uint64_t wait : waits) {
    SCOPED_TRACE(wait);
    sim::Clock fresh(2'400'000'000ull, 10'000'000'000ull, {});
    uint64_t took = 0;
    const uint32_t first = Poll(fresh, Prim::io_read, 0x408, wait, &took);
    EXPECT_LE(took, wait + wait / 60);
    EXPECT_LT(first, sim::Clock::kStepReads + 1500u);
    fresh.Charge(Prim::io_write, 0x80, 1000);  // the poll is learned when the next access ends it
    // A second clock that starts from what the first one learned: as accurate, in fewer reads.
    sim::Clock hinted(2'400'000'000ull, 10'000'000'000ull, fresh.SpinHints());
    const uint32_t again = Poll(hinted, Prim::io_read, 0x408, wait, &took);
    EXPECT_LE(took, wait + wait / 60);
    if (first > sim::Clock::kStepReads) {
      EXPECT_LT(again, first);
    }
  }
}

TEST(ClockAlone, OnlyARepeatedKeyIsAPollAndAPauseDoesNotEndIt) {
  sim::Clock clock(2'400'000'000ull, 10'000'000'000ull, {});
  // Alternating keys never fast-forward: each read costs exactly its base cost.
  for (int i = 0; i < 100; ++i) clock.Charge(Prim::io_read, 0x3FD + (i & 1), 1000);
  EXPECT_EQ(clock.NowNs(), 100'000u);
  // A write between reads of one key ends the poll each time.
  for (int i = 0; i < 50; ++i) {
    clock.Charge(Prim::io_read, 0x3FD, 1000);
    clock.EndSpin();
  }
  EXPECT_EQ(clock.NowNs(), 150'000u);
  // Pauses between the reads keep it one poll: past the reads it steps, its steps grow.
  const uint64_t before = clock.NowNs();
  const uint64_t reads = sim::Clock::kStepReads + 200;
  for (uint64_t i = 0; i < reads; ++i) {
    clock.Charge(Prim::io_read, 0x3FD, 1000);
    clock.Pass(40);
  }
  EXPECT_GT(clock.NowNs() - before, 2 * reads * 1040u);
}

TEST(ClockAlone, GuardsNameWhatHung) {
  char what[80];
  sim::Clock clock(2'400'000'000ull, 1'000'000ull, {});
  bool passed = false;
  for (int i = 0; i < 10'000 && !passed; ++i) passed = clock.Charge(Prim::io_read, 0x3FD, 1000);
  EXPECT_TRUE(passed);
  EXPECT_LT(clock.NowNs(), 1'100'000u);
  clock.DescribeHang(what, sizeof(what));
  EXPECT_STREQ(what, "hung: polling port 0x3FD");

  clock.EndSpin();
  clock.LimitRun(5000);
  EXPECT_FALSE(clock.Pass(4000));
  EXPECT_TRUE(clock.Pass(2000));
  clock.DescribeHang(what, sizeof(what));
  EXPECT_STREQ(what, "hung: platform time limit passed");
  clock.LimitRun(~0ull);  // never wraps
  EXPECT_EQ(clock.HangDeadline(), ~0ull);
}

}  // namespace clock_alone

namespace clock_rounds {

using Prim = sim::Clock::Prim;

// A wait that reads a selector, then a status that turns ready at ready_ns, round after round, as the
// serial writer waits for its transmitter. promise: whether the devices tell how long their answers
// hold. disturb: something besides primitives happens in every round. Returns the rounds run.
uint32_t WaitRounds(sim::Clock &clock, uint64_t ready_ns, bool promise, bool disturb) {
  uint32_t rounds = 0;
  for (;;) {
    ++rounds;
    clock.Charge(Prim::mmio_write, 0x1000, 200);
    clock.Note(4, 0xDEADBEEF, promise ? sim::Clock::kForever : 0);
    clock.EndSpin();
    clock.Charge(Prim::mmio_read, 0x1000, 200);
    clock.Note(4, 1, promise ? sim::Clock::kForever : 0);
    if (disturb) clock.Disturb();
    clock.Charge(Prim::io_read, 0x103FD, 1000);
    const bool ready = clock.NowNs() >= ready_ns;
    clock.Note(1, ready ? 0x60 : 0, promise && !ready ? ready_ns : 0);
    if (ready) return rounds;
  }
}

TEST(ClockRounds, AWaitOnADeviceSkipsWholeRoundsAndLeavesWhenRoundByRoundWould) {
  // 980'000 falls exactly on a round's status read.
  const uint64_t readies[] = {980'000, 1'000'000, 1'390'000, 7'777'777};
  for (uint64_t ready : readies) {
    SCOPED_TRACE(ready);
    sim::Clock step(2'400'000'000ull, 10'000'000'000ull, {});
    const uint32_t all = WaitRounds(step, ready, false, false);
    sim::Clock skip(2'400'000'000ull, 10'000'000'000ull, {});
    EXPECT_LT(WaitRounds(skip, ready, true, false), 10u);
    EXPECT_EQ(skip.NowNs(), step.NowNs());
    EXPECT_GT(all, 500u);
  }
}

// The serial writer's round as the module runs it: the NVRAM window's base from PCI configuration
// space (twice, around the selector's probe), the selector in the window, then the line status. The
// window's base is a host address, so it moves from run to run, and some bases make two primitives of
// the round share a look-up slot. Returns the rounds run.
uint32_t SerialRounds(sim::Clock &clock, uint64_t ready_ns, uint32_t base) {
  auto read = [&clock](Prim prim, uint32_t key, uint8_t width, uint32_t value) {
    clock.Charge(prim, key, 200);
    clock.Note(width, value, sim::Clock::kForever);
  };
  auto write = [&clock](Prim prim, uint32_t key, uint8_t width, uint32_t value) {
    clock.Charge(prim, key, 200);
    clock.Note(width, value, sim::Clock::kForever);
    clock.EndSpin();
  };
  auto bar = [&] {
    read(Prim::io_read, 0xCF8 | 4u << 16, 4, 0);
    write(Prim::io_write, 0xCF8, 4, 0x80010224);
    read(Prim::io_read, 0xCFC | 4u << 16, 4, base);
    write(Prim::io_write, 0xCF8, 4, 0);
  };
  for (uint32_t rounds = 1;; ++rounds) {
    bar();
    write(Prim::mmio_write, base + 0x2D, 4, 0xDEADBEEF);
    read(Prim::mmio_read, base + 0x2D, 4, 0xDEADBEEF);
    bar();
    clock.Charge(Prim::io_read, 0x103FD, 1000);
    const bool ready = clock.NowNs() >= ready_ns;
    clock.Note(1, ready ? 0x60 : 0x20, ready ? 0 : ready_ns);
    if (ready) return rounds;
  }
}

TEST(ClockRounds, WhereTheNvramWindowSitsNeverDecidesWhetherAWaitIsSkipped) {
  for (uint32_t base = 0xF7000000; base < 0xF7000000 + 1024 * 0x1000; base += 0x1000) {
    SCOPED_TRACE(base);
    sim::Clock clock(2'400'000'000ull, 10'000'000'000ull, {});
    ASSERT_LT(SerialRounds(clock, 1'000'000, base), 10u);
  }
}

TEST(ClockRounds, NoSkipWithoutATimedPromiseOrAcrossADisturbanceOrPastTheRunLimit) {
  struct Case {
    const char *what;
    bool promise, disturb;
  } cases[] = {{"no promise", false, false}, {"disturbed", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sim::Clock clock(2'400'000'000ull, 10'000'000'000ull, {});
    EXPECT_GT(WaitRounds(clock, 1'000'000, c.promise, c.disturb), 500u);
  }
  // A round of reads that never change is a counted loop as far as the clock can tell: run round by round.
  sim::Clock counted(2'400'000'000ull, 10'000'000'000ull, {});
  for (int i = 0; i < 100; ++i) {
    counted.Charge(Prim::mmio_read, 0x1000, 200);
    counted.Note(4, 1, sim::Clock::kForever);
    counted.Charge(Prim::io_read, 0x80, 1000);
    counted.Note(1, 0xFF, sim::Clock::kForever);
  }
  EXPECT_EQ(counted.NowNs(), 100 * 1200u);
  // Round by round the run would stop at its limit; the skip stops short of it, at the same primitive.
  sim::Clock step(2'400'000'000ull, 10'000'000'000ull, {}), skip(2'400'000'000ull, 10'000'000'000ull, {});
  step.LimitRun(500'000);
  skip.LimitRun(500'000);
  auto run_to_limit = [](sim::Clock &clock, bool promise) {
    for (uint32_t i = 0;; ++i) {
      if (clock.Charge(Prim::mmio_read, 0x1000, 200)) return clock.NowNs();
      clock.Note(4, 1, promise ? sim::Clock::kForever : 0);
      if (clock.Charge(Prim::io_read, 0x103FD, 1000)) return clock.NowNs();
      clock.Note(1, 0, promise ? 900'000 : 0);
    }
  };
  EXPECT_EQ(run_to_limit(skip, true), run_to_limit(step, false));
}

}  // namespace clock_rounds
