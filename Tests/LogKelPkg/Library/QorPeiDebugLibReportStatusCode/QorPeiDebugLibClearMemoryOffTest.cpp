// The DebugLib built with memory clearing off (PcdDebugPropertyMask 0x27, bit 3 clear): the buffer is
// left as it is.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/DebugLib.h>

#include "Tests/Support/BootFixture.h"

namespace {

class DebugClearMemoryOffTest : public BootFixture {};

TEST_F(DebugClearMemoryOffTest, LeavesTheBufferAlone) {
  EXPECT_FALSE(DebugClearMemoryEnabled());
  std::uint8_t buffer[4] = {1, 2, 3, 4};
  VOID *result = nullptr;
  M().ClearLogs();
  M().RunModuleCode([&] { result = DebugClearMemory(buffer, sizeof(buffer)); });
  EXPECT_EQ(result, buffer);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(AssertionExpressions().empty());
}

}  // namespace
