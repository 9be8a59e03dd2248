// The default clock's delay jumps against the step clock: the module's own delays of many lengths, and
// planted delays that do not wait what the length says, whose times must stay those of stepping.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include <vector>

#include "Simulator/Board/PlatformBoard.h"
#include "Tests/Support/LinkedModule.h"
#include "SimTestUtil.h"

namespace {

// A delay loop as the module's, with what it waits for changed: the PM ticks of its calibration and the
// fraction of the computed TSC ticks it waits.
struct Planted {
  uint32_t calibration_ticks = 3579;
  uint32_t wait_times = 1, wait_per = 1;
};

void PlantedDelay(const Planted &p, uint32_t us) {
  sim::Machine *m = sim::Machine::Current();
  m->BeginDelay(us, 1000);
  const UINT32 start = IoRead32(0x408) & 0xFFFFFF;
  const UINT64 tsc_start = AsmReadTsc();
  while (((IoRead32(0x408) - start) & 0xFFFFFF) < p.calibration_ticks) CpuPause();
  const UINT64 ticks = (AsmReadTsc() - tsc_start) * us / 1000 * p.wait_times / p.wait_per;
  const UINT64 wait_start = AsmReadTsc();
  while (AsmReadTsc() - wait_start < ticks) CpuPause();
  m->EndDelay();
}

void EnableAcpi() {
  IoWrite32(0xCF8, 0x8000F840u);  // 0:31.0 register 0x40
  IoWrite32(0xCFC, 0x400);
  IoWrite32(0xCF8, 0x8000F844u);
  IoWrite8(0xCFC, 0x80);
}

// One delay of a run: the module's MicroSecondDelay (planted null) or a planted one.
struct Delay {
  uint32_t us;
  const Planted *planted;
};

struct DelayRun {
  std::vector<uint64_t> ends;   // platform time after each delay
  std::vector<uint64_t> jumps;  // the clock's jumps in each delay
  std::vector<sim::SpinHint> hints;
};

// seen: the accesses are recorded (a trace or the access logs); unseen, a known length is planned a round
// earlier.
DelayRun RunDelays(const std::vector<Delay> &delays, sim::ClockMode mode, std::vector<sim::SpinHint> hints = {},
                   bool seen = true) {
  sim::MachineConfig config;
  config.clock_mode = mode;
  config.record_accesses = seen;
  config.spin_hints = std::move(hints);
  sim::Machine m(test::Linked(config), sim::OnPlatform());
  DelayRun run;
  RunOk(m, [&] {
    EnableAcpi();
    for (const Delay &d : delays) {
      const uint64_t before = m.Clock().Jumps();
      if (d.planted != nullptr) {
        PlantedDelay(*d.planted, d.us);
      } else {
        MicroSecondDelay(d.us);
      }
      run.ends.push_back(m.Clock().NowNs());
      run.jumps.push_back(m.Clock().Jumps() - before);
    }
  });
  run.hints = m.Clock().SpinHints();
  return run;
}

TEST(DelayJump, TheModulesDelaysOfEveryLengthEndWhereSteppingEndsThemAndRepeatsAreJumped) {
  const uint32_t lengths[] = {1000, 100, 10, 1, 0, 2500};
  std::vector<Delay> delays;
  for (int round = 0; round < 2; ++round)
    for (uint32_t us : lengths) delays.push_back({us, nullptr});
  const std::vector<uint64_t> step = RunDelays(delays, sim::ClockMode::step).ends;
  for (const bool seen : {true, false}) {
    SCOPED_TRACE(seen ? "accesses recorded" : "accesses unseen");
    const DelayRun exact = RunDelays(delays, sim::ClockMode::exact, {}, seen);
    EXPECT_EQ(exact.ends, step);
    // The first of each length runs round by round; the second jumps its calibration, and its wait when
    // that is long enough to leave rounds to move over (1 us is 17 rounds, 0 us leaves at once).
    const std::vector<uint64_t> jumps = {0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 2};
    EXPECT_EQ(exact.jumps, jumps);
  }
}

TEST(DelayJump, ALaterMachineStartsFromTheLengthsAnEarlierOneChecked) {
  const std::vector<Delay> delays = {{1000, nullptr}, {1000, nullptr}};
  const DelayRun first = RunDelays(delays, sim::ClockMode::exact);
  const DelayRun later = RunDelays(delays, sim::ClockMode::exact, first.hints);
  EXPECT_EQ(later.ends, RunDelays(delays, sim::ClockMode::step).ends);
  EXPECT_EQ(later.jumps[0], 2u);
}

// Delays that wait other than the computation says: a longer calibration or wait shows after a jump (the
// round that was to leave loops on), a shorter one only in a first delay run round by round, which then
// never teaches the clock its length. Each sequence starts with faithful delays, so a length is known
// when the planted one comes, and mixes in planted first delays of new lengths.
TEST(DelayJump, PlantedDelaysThatWaitOtherwiseKeepTheTimesOfStepping) {
  const Planted faithful;
  const Planted short_calibration{1000, 1, 1}, long_calibration{7158, 1, 1};
  const Planted double_wait{3579, 2, 1}, half_wait{3579, 1, 2};
  const struct {
    const char *what;
    std::vector<Delay> delays;
  } cases[] = {
      {"a longer calibration after a known length", {{1000, &faithful}, {1000, &faithful}, {1000, &long_calibration}}},
      {"a longer wait after a known length", {{1000, &faithful}, {1000, &faithful}, {1000, &double_wait}}},
      {"a shorter calibration as the first of its length", {{500, &short_calibration}, {500, &short_calibration}}},
      {"a shorter wait as the first of its length", {{500, &half_wait}, {500, &half_wait}, {500, &half_wait}}},
      {"a longer wait as the first of its length", {{700, &double_wait}, {700, &faithful}, {700, &faithful}}},
      {"faithful again after a misfit", {{1000, &faithful}, {1000, &double_wait}, {1000, &faithful}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint64_t> step = RunDelays(c.delays, sim::ClockMode::step).ends;
    EXPECT_EQ(RunDelays(c.delays, sim::ClockMode::exact).ends, step);
    EXPECT_EQ(RunDelays(c.delays, sim::ClockMode::exact, {}, false).ends, step) << "accesses unseen";
  }
}

}  // namespace
