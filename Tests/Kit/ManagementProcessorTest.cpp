// The management processor as the clockless platforms drive it (the boot program, the OVMF companion):
// by read counts alone, with the poll that first saw the line down, which their logs report.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kit/ManagementProcessor.h"

namespace {

// One read per letter: '1' raised, '0' clear, 'C' clear and the first to see it so, 'E' failed.
std::string Reads(kit::ManagementProcessor &mp, const kit::MpBehaviour &b, int count, UINT32 *cleared_poll) {
  std::string seen;
  for (int i = 0; i < count; ++i) {
    const kit::MpRead r = mp.Read(b, 0);
    if (r.Status != EFI_SUCCESS) {
      seen += 'E';
    } else if (r.Cleared) {
      seen += 'C';
      *cleared_poll = r.Poll;
    } else {
      seen += static_cast<char>('0' + r.Value);
    }
  }
  return seen;
}

TEST(KitManagementProcessor, ClearsByReadCountAndNamesThePoll) {
  struct Case {
    const char *what;
    kit::MpBehaviour b;
    const char *seen;
    UINT32 poll;
  } cases[] = {
      {"at the first poll", {kit::kMpAckAfterReads, 0, 0, 0, 0}, "C000", 1},
      {"at the third poll", {kit::kMpAckAfterReads, 2, 0, 0, 0}, "11C0", 3},
      {"never", {kit::kMpAckNever, 0, 0, 0, 0}, "1111", 0},
      {"second read fails, the count goes on", {kit::kMpAckAfterReads, 2, 0, 2, EFI_DEVICE_ERROR}, "1E1C", 3},
      {"time never comes without a clock", {kit::kMpAckAfterTime, 0, 500'000, 0, 0}, "1111", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kit::ManagementProcessor mp{};
    EXPECT_TRUE(mp.Write(c.b, 1, 0));
    UINT32 poll = 0;
    EXPECT_EQ(Reads(mp, c.b, 4, &poll), c.seen);
    EXPECT_EQ(poll, c.poll);
    EXPECT_EQ(mp.Reads(), 4u);
  }
}

TEST(KitManagementProcessor, TakesOneMessagePerRaise) {
  const kit::MpBehaviour b{kit::kMpAckAfterReads, 1, 0, 0, 0};
  kit::ManagementProcessor mp{};
  std::vector<bool> taken;
  taken.push_back(mp.Write(b, 1, 0));
  taken.push_back(mp.Write(b, 1, 0));  // still busy with the first
  UINT32 poll = 0;
  EXPECT_EQ(Reads(mp, b, 3, &poll), "1C0");
  taken.push_back(mp.Write(b, 1, 0));  // cleared by the processor: a new message
  taken.push_back(mp.Write(b, 0, 0));
  taken.push_back(mp.Write(b, 1, 0));  // lowered by the host: a new message
  EXPECT_EQ(taken, (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(mp.Writes(), 5u);
}

}  // namespace
