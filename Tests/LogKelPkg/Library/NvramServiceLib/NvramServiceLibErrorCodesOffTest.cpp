// The wrappers built with error codes masked off: no event reaches the status code service, and the
// wrappers' results are those of the full build.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <vector>

#include "Tests/Support/BootFixture.h"

#include <Library/DebugLib.h>

#include <Library/NvramServiceLib.h>

namespace {

class NvramErrorCodesOffTest : public BootFixture {};

TEST_F(NvramErrorCodesOffTest, FailuresStillReturnTheirStatusButSendNoEvent) {
  board_.nvram_ppi = false;
  M();
  M().ClearLogs();
  uint8_t buffer[2] = {};
  EFI_STATUS read = EFI_NOT_STARTED, write = EFI_NOT_STARTED, event = EFI_NOT_STARTED, progress = EFI_NOT_STARTED;
  M().RunModuleCode([&] {
    read = QorReadNvram(0x4FE, 0, buffer);
    write = QorWriteNvram(0x4FE, 2, nullptr);
    event = ReportPlatformErrorEvent(0x80000002u, 0x8000009Cu, 0, 0, 0, 0);
    progress = ReportPlatformErrorEvent(0x00000001u, 0x1000, 0, 0, 0, 0);
  });
  EXPECT_EQ(read, EFI_NOT_READY);
  EXPECT_EQ(write, EFI_NOT_READY);
  EXPECT_EQ(event, EFI_ABORTED);
  EXPECT_EQ(progress, EFI_SUCCESS);  // progress codes (bit 0) are still on
  EXPECT_TRUE(EventValues().empty());
  ASSERT_EQ(M().Recorder().StatusCodes().size(), 1u);
  EXPECT_EQ(M().Recorder().StatusCodes()[0].type, 1u);
}

TEST_F(NvramErrorCodesOffTest, FailingMemberKeepsItsMessageAndStatus) {
  M();
  M().ClearLogs();
  M().Faults().Rules().push_back({"NvramWriteRepeat", 0, EFI_DEVICE_ERROR});
  uint8_t zero = 0;
  EFI_STATUS status = EFI_NOT_STARTED;
  M().RunModuleCode([&] { status = QorWriteRepeatNvram(0x4FE, 1, 0x302, &zero); });
  EXPECT_EQ(status, EFI_DEVICE_ERROR);
  EXPECT_TRUE(EventValues().empty());
  EXPECT_EQ(DebugTexts(DEBUG_ERROR), std::vector<std::string>{"QorReadNvram Failed, Status Device Error\n"});
}

}  // namespace
