// The recording DebugLib and SerialPortLib instances, linked ahead of the module's own ones: they feed
// the machine's debug log, assertion list and serial capture.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/SerialPortLib.h>

#include "Tests/Simulator/Core/SimTestUtil.h"

namespace {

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
    sim::Machine m(config, sim::BoardFactory{});
    bool continued = false;
    sim::Outcome outcome = m.RunModuleCode([&] {
      DebugAssert("Library/X/X.cpp", 42, "Row <= (25-1)");
      continued = true;
    });
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(continued, c.continued);
    EXPECT_EQ(m.Recorder().Breakpoints().size(), c.breakpoints);
    ASSERT_EQ(m.Recorder().Assertions().size(), 1u);
    EXPECT_EQ(m.Recorder().Assertions()[0].file, "Library/X/X.cpp");
    EXPECT_EQ(m.Recorder().Assertions()[0].line, 42u);
    EXPECT_EQ(m.Recorder().Assertions()[0].expression, "Row <= (25-1)");
  }
}

TEST(RecordingDebugLib, PrintMaskFiltersAndTextIsFormatted) {
  sim::MachineConfig config;
  config.debug_print_mask = DEBUG_ERROR;
  sim::Machine m(config, sim::BoardFactory{});
  RunOk(m, [] {
    DebugPrint(DEBUG_INFO, "%a\n", "CricSend");
    DebugPrint(DEBUG_ERROR, "%a: failed! Status = %r\n", "CricSend", EFI_NOT_READY);
  });
  ASSERT_EQ(m.Recorder().DebugLog().size(), 1u);
  EXPECT_EQ(m.Recorder().DebugLog()[0].level, DEBUG_ERROR);
  EXPECT_EQ(m.Recorder().DebugLog()[0].text, "CricSend: failed! Status = Not Ready\n");
}

TEST(RecordingSerialPortLib, CapturesBytes) {
  sim::Machine m({}, sim::BoardFactory{});
  UINTN written = 0, null_written = 1;
  RunOk(m, [&] {
    UINT8 bytes[] = {'o', 'k', '\r', '\n', 0x1B};
    written = SerialPortWrite(bytes, sizeof(bytes));
    null_written = SerialPortWrite(nullptr, 3);
  });
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(null_written, 0u);
  EXPECT_EQ(m.Recorder().Serial(), (std::vector<uint8_t>{'o', 'k', '\r', '\n', 0x1B}));
}

}  // namespace
