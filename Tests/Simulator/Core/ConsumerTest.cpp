// The simulated consumer PEIM sending through the module's log PPI on a booted machine, and what the
// management processor and the clock make of it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Tests/Support/BootFixture.h"

namespace {

class Consumer : public BootFixture {};

TEST_F(Consumer, HealthySendReachesTheProcessorByteForByte) {
  config_.nvram = {{0x4FE, std::vector<uint8_t>(0x302, 0xAA)}};
  ASSERT_EQ(Boot(), EFI_SUCCESS);
  EXPECT_EQ(NvramBytes(0x4FE, 0x302), std::vector<uint8_t>(0x302, 0));

  sim::SendRecord sent = Send(2, std::vector<uint8_t>{0x41, 0x42, 0x43});
  EXPECT_TRUE(sent.located);
  EXPECT_EQ(sent.status, EFI_SUCCESS);
  EXPECT_EQ(sent.outcome.kind, sim::Outcome::completed);
  EXPECT_EQ(sent.polls, 1u);  // the default processor answers within one delay
  ASSERT_EQ(sim::BoardOf(M()).Calls().MpReceived().size(), 1u);
  const sim::MpMessage &got = sim::BoardOf(M()).Calls().MpReceived()[0];
  EXPECT_EQ(got.type, 2);
  EXPECT_EQ(got.length, 3);
  EXPECT_EQ(got.data, (std::vector<uint8_t>{0x41, 0x42, 0x43}));
  EXPECT_FALSE(got.malformed);
  EXPECT_EQ(Hex(CricStatus()), "00 00");
}

TEST_F(Consumer, TimedOutSendLastsSixSecondsOfPlatformTime) {
  board_.mp.ack = sim::MpConfig::never;
  config_.record_accesses = false;
  ASSERT_EQ(Boot(), EFI_SUCCESS);
  sim::SendRecord sent = Send(2, std::string("late"));
  EXPECT_EQ(sent.status, EFI_SUCCESS);
  EXPECT_EQ(sent.polls, 3000u);
  // 3000 delays of 1000 us, each after its 1 ms calibration.
  EXPECT_NEAR(static_cast<double>(sent.duration_ns), 6.0e9, 0.02 * 6.0e9);
  EXPECT_EQ(Hex(CricStatus()), "02 00");  // type 2 shows no notice

  sim::SendRecord refused = Send(2, std::string("next"));
  EXPECT_EQ(refused.status, EFI_ABORTED);
  EXPECT_EQ(refused.polls, 0u);
  EXPECT_EQ(sim::BoardOf(M()).Calls().MpReceived().size(), 1u);
}

TEST_F(Consumer, WithoutTheLogPpiTheConsumerFindsNothing) {
  board_.nvram_ppi = false;  // the entry cannot clear the region and installs nothing
  EXPECT_EQ(Boot(), EFI_NOT_READY);
  sim::SendRecord sent = Send(1, std::string("x"));
  EXPECT_FALSE(sent.located);
  EXPECT_EQ(sent.status, EFI_NOT_FOUND);
  EXPECT_EQ(M().Recorder().PeiCalls().back().name, "LocatePpi:LogKel");
}

}  // namespace
