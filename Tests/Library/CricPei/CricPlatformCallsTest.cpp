// The NVRAM and scan chain calls of one boot's life, each as the platform's PPI receives it: offset,
// size and count of every NVRAM access, and the numbers of every GPO access.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <string>
#include <vector>

#include "Tests/Support/BootFixture.h"

namespace {

struct NvramCall {
  const char *what;
  std::string op;
  uint32_t offset, size, count;
};

std::ostream &operator<<(std::ostream &os, const NvramCall &c) {
  return os << c.what << ": " << c.op << " offset 0x" << std::hex << c.offset << " size 0x" << c.size << " count 0x"
            << c.count;
}

class CricPlatformCallsTest : public BootFixture {};

// The boot, a send the processor answers at once, one it never answers (timeout, flag, notice) and one
// refused as flagged. The region is cleared a byte at a time, the status always moves as its two bytes
// and the record as its 516, each written once.
TEST_F(CricPlatformCallsTest, EveryNvramAccessOfABootHasTheSizeOfWhatItMoves) {
  config_.mp.ack = sim::MpConfig::after_reads;
  config_.mp.ack_after_reads = 0;
  ASSERT_EQ(Boot(), EFI_SUCCESS);
  ASSERT_EQ(Send(1, "answered").status, EFI_SUCCESS);
  M().MpSettings().ack = sim::MpConfig::never;
  ASSERT_EQ(Send(1, "lost").status, EFI_SUCCESS);
  ASSERT_EQ(Send(1, "refused").status, EFI_ABORTED);

  const std::vector<NvramCall> expected = {
      {"boot: region cleared", "WriteRepeat", 0x4FE, 1, 0x302},
      {"send 1: status read", "Read", 0x4FE, 2, 1},
      {"send 1: record", "WriteRepeat", 0x500, 0x204, 1},
      {"send 2: status read", "Read", 0x4FE, 2, 1},
      {"send 2: record", "WriteRepeat", 0x500, 0x204, 1},
      {"send 2: failed flag", "WriteRepeat", 0x4FE, 2, 1},
      {"send 2: notice status read", "Read", 0x4FE, 2, 1},
      {"send 2: notice-shown flag", "WriteRepeat", 0x4FE, 2, 1},
      {"send 3: status read", "Read", 0x4FE, 2, 1},
      {"send 3: notice status read", "Read", 0x4FE, 2, 1},
  };
  const auto &calls = M().NvramPpiCalls();
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(expected[i]));
    EXPECT_EQ(calls[i].op, expected[i].op);
    EXPECT_EQ(calls[i].offset, expected[i].offset);
    EXPECT_EQ(calls[i].size, expected[i].size);
    EXPECT_EQ(calls[i].count, expected[i].count);
    EXPECT_FALSE(calls[i].buffer_null);
  }
  // The record's own bytes are the last send's, untouched by the status writes in front of it.
  EXPECT_EQ(NvramBytes(0x4FE, 8), (std::vector<uint8_t>{0x02, 0x02, 0x01, 0x00, 0x00, 0x04, 'l', 'o'}));

  // One raise and one poll for the first send, one raise and 3000 polls for the second: all on GPO 15, 15.
  const auto &gpo = M().ScanChainCalls();
  ASSERT_EQ(gpo.size(), 1u + 1u + 1u + 3000u);
  for (const auto &call : gpo) {
    EXPECT_EQ(call.zero, 0u);
    EXPECT_EQ(call.first, 15u);
    EXPECT_EQ(call.second, 15u);
  }
  EXPECT_EQ(gpo[0].op, "GpoWrite");
  EXPECT_EQ(gpo[2].op, "GpoWrite");
  EXPECT_EQ(gpo[2].value, 1);
}

}  // namespace
