// Runs that do not end normally (dead loop, hang) come back as outcomes, and the recording DebugLib and
// SerialPortLib instances feed the machine's lists.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/SerialPortLib.h>

#include "SimTestUtil.h"

namespace {

TEST(RunOutcome, DeadLoopUnwindsToTheRunAndTheMachineGoesOn) {
  sim::Machine m;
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
  EXPECT_EQ(m.PortLog().back().value, 0x22u);
}

TEST(RunOutcome, NestedRunsUnwindOnlyTheInnerOne) {
  sim::Machine m;
  sim::Outcome inner;
  RunOk(m, [&] { inner = m.RunModuleCode([] { CpuDeadLoop(); }); });
  EXPECT_EQ(inner.kind, sim::Outcome::dead_loop);
}

TEST(RunOutcome, EndlessPollIsAHangNamingThePort) {
  sim::MachineConfig config;
  config.spin_limit_ns = 1'000'000'000ull;
  sim::Machine m(config);
  sim::Outcome outcome = m.RunModuleCode([] {
    while ((IoRead8(0x1FD) & 0x80) != 0) {  // nothing answers: the port floats high
    }
  });
  EXPECT_EQ(outcome.kind, sim::Outcome::hung);
  EXPECT_EQ(outcome.text.rfind("hung: polling port 0x1FD at t=", 0), 0u) << outcome.text;
  EXPECT_LT(m.NowNs(), 1'100'000'000ull);
}

TEST(RunOutcome, PlatformTimeLimitEndsARunThatNeverPollsOneThing) {
  sim::MachineConfig config;
  config.hang_limit_ns = 50'000'000ull;
  sim::Machine m(config);
  sim::Outcome outcome = m.RunModuleCode([] {
    for (;;) {
      IoWrite8(0x80, 0);
      IoRead8(0x61);
    }
  });
  EXPECT_EQ(outcome.kind, sim::Outcome::hung);
  EXPECT_EQ(outcome.text.rfind("hung: platform time limit passed at t=50", 0), 0u) << outcome.text;
}

TEST(RecordingDebugLib, AssertActionDecidesWhatFollows) {
  struct Case {
    uint32_t action;
    sim::Outcome::Kind kind;
    size_t breakpoints;
    bool continued;
  } cases[] = {{0, sim::Outcome::completed, 0, true},
               {2, sim::Outcome::completed, 1, true},
               {1, sim::Outcome::dead_loop, 0, false},
               {0xFF, sim::Outcome::dead_loop, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    sim::MachineConfig config;
    config.assert_action = c.action;
    sim::Machine m(config);
    bool continued = false;
    sim::Outcome outcome = m.RunModuleCode([&] {
      DebugAssert("Library/X/X.cpp", 42, "Row <= (25-1)");
      continued = true;
    });
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(continued, c.continued);
    EXPECT_EQ(m.Breakpoints().size(), c.breakpoints);
    ASSERT_EQ(m.Assertions().size(), 1u);
    EXPECT_EQ(m.Assertions()[0].file, "Library/X/X.cpp");
    EXPECT_EQ(m.Assertions()[0].line, 42u);
    EXPECT_EQ(m.Assertions()[0].expression, "Row <= (25-1)");
  }
}

TEST(RecordingDebugLib, PrintMaskFiltersAndTextIsFormatted) {
  sim::MachineConfig config;
  config.debug_print_mask = DEBUG_ERROR;
  sim::Machine m(config);
  RunOk(m, [] {
    DebugPrint(DEBUG_INFO, "%a\n", "CricSend");
    DebugPrint(DEBUG_ERROR, "%a: failed! Status = %r\n", "CricSend", EFI_NOT_READY);
  });
  ASSERT_EQ(m.DebugLog().size(), 1u);
  EXPECT_EQ(m.DebugLog()[0].level, DEBUG_ERROR);
  EXPECT_EQ(m.DebugLog()[0].text, "CricSend: failed! Status = Not Ready\n");
}

TEST(RecordingSerialPortLib, CapturesBytes) {
  sim::Machine m;
  UINTN written = 0, null_written = 1;
  RunOk(m, [&] {
    UINT8 bytes[] = {'o', 'k', '\r', '\n', 0x1B};
    written = SerialPortWrite(bytes, sizeof(bytes));
    null_written = SerialPortWrite(nullptr, 3);
  });
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(null_written, 0u);
  EXPECT_EQ(m.Serial(), (std::vector<uint8_t>{'o', 'k', '\r', '\n', 0x1B}));
}

}  // namespace
