// Module entry on the simulated platform: what a boot leaves in NVRAM and in the PPI database.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <vector>

#include "Tests/Support/BootFixture.h"

#include <Library/DebugLib.h>

#include <Library/CricPeiLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/LogKel.h>

namespace {

// Boots the module on a simulated platform and checks the two things it leaves behind: a cleared
// NVRAM region and an installed PPI whose send function works. Each test prepares config_ or
// board_ before Boot, because the entry point acts on them during that call. The failure tests
// then compare status, debug text and assertions, which show how far the entry got: it clears the
// region first and installs the PPI after that.
constexpr uint32_t kRegionStart = 0x4FE;
constexpr uint32_t kRegionSize = 0x302;

class LogKelEntryTest : public BootFixture {
 protected:
  // Stale bytes over the region and one byte on either side of it, as an earlier boot may leave them.
  void FillRegionWithStaleBytes() { config_.nvram[kRegionStart - 1] = std::vector<uint8_t>(kRegionSize + 2, 0xA5); }
};

TEST_F(LogKelEntryTest, BootClearsTheWholeRegionAndPublishesCricSend) {
  FillRegionWithStaleBytes();

  ASSERT_EQ(Boot(), EFI_SUCCESS);

  EXPECT_EQ(NvramBytes(kRegionStart, kRegionSize), std::vector<uint8_t>(kRegionSize, 0));
  // The region covers 0x4FE to 0x7FF, since 0x4FE + 0x302 = 0x800. The bytes at 0x4FD and 0x800
  // must keep their stale value, which catches a clear that starts early or runs long.
  EXPECT_EQ(NvramBytes(kRegionStart - 1, 1), std::vector<uint8_t>{0xA5});
  EXPECT_EQ(NvramBytes(kRegionStart + kRegionSize, 1), std::vector<uint8_t>{0xA5});
  EXPECT_TRUE(EventValues().empty());
  EXPECT_TRUE(AssertionExpressions().empty());

  EFI_PEI_PPI_DESCRIPTOR *Descriptor = nullptr;
  VOID *Interface = nullptr;
  EFI_STATUS Located = EFI_NOT_STARTED;
  M().RunModuleCode([&] { Located = PeiServicesLocatePpi(&gLogKelPpiGuid, 0, &Descriptor, &Interface); });
  ASSERT_EQ(Located, EFI_SUCCESS);
  ASSERT_NE(Descriptor, nullptr);
  // 0x10 marks the descriptor as a PPI and 0x80000000 ends the descriptor list.
  EXPECT_EQ(Descriptor->Flags, 0x80000010u);
  EXPECT_TRUE(sim::GuidEqual(*Descriptor->Guid, gLogKelPpiGuid));
  ASSERT_NE(Interface, nullptr);
  EXPECT_EQ(static_cast<LOG_KEL_PPI *>(Interface)->CricSend, &CricSend);
}

TEST_F(LogKelEntryTest, GuidBytesMatchThePublishedOrder) {
  // The first three GUID fields are stored low byte first, so 0F 8A 2E 89 is the 32-bit value
  // 0x892E8A0F; the last eight bytes stand in written order.
  const uint8_t expected[16] = {0x0F, 0x8A, 0x2E, 0x89, 0x70, 0x41, 0x50, 0x65,
                                0xD3, 0xC1, 0x9B, 0xB0, 0x97, 0x7E, 0x39, 0xC2};
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(&gLogKelPpiGuid),
                                 reinterpret_cast<const uint8_t *>(&gLogKelPpiGuid) + 16),
            std::vector<uint8_t>(expected, expected + 16));
}

TEST_F(LogKelEntryTest, WithoutNvramPpiTheEntryFailsAndPublishesNothing) {
  board_.nvram_ppi = false;

  EXPECT_EQ(Boot(), EFI_NOT_READY);

  EXPECT_EQ(EventValues(), (std::vector<uint32_t>{0x8000009C, 0x8000009D}));
  // The failure is reported at two levels, by the mailbox setup and then by the entry point, and
  // each message is followed by its own assertion.
  EXPECT_EQ(DebugTexts(DEBUG_ERROR),
            (std::vector<std::string>{
                "InitializeCricMailBox: QorWriteRepeatNvram failed clearing CRIC NVRAM region! Status = Not Ready\n",
                "\nASSERT_EFI_ERROR (Status = Not Ready)\n",
                "PeimInitializeLogKelServices: Failed to Intialize Cric Mailbox, Not Ready",
                "\nASSERT_EFI_ERROR (Status = Not Ready)\n",
            }));
  EXPECT_EQ(AssertionExpressions(), (std::vector<std::string>{"!EFI_ERROR (Status)", "!EFI_ERROR (Status)"}));
  EXPECT_FALSE(sim::BoardOf(M()).PpiInstalled(gLogKelPpiGuid));
  // Looks at the calls as well as the database: the entry must not even try to install after the
  // mailbox setup failed.
  for (const auto &call : M().Recorder().PeiCalls()) {
    EXPECT_NE(call.name, "InstallPpi");
  }
  EXPECT_FALSE(Send(1, "late").located);
}

TEST_F(LogKelEntryTest, FailedInstallationIsReturnedAfterTheRegionWasCleared) {
  FillRegionWithStaleBytes();
  // The fault has to be in place before Boot, which makes the InstallPpi call.
  config_.faults.push_back({"InstallPpi", 1, EFI_OUT_OF_RESOURCES});

  EXPECT_EQ(Boot(), EFI_OUT_OF_RESOURCES);

  // The clear came before the failed installation and is not undone by it.
  EXPECT_EQ(NvramBytes(kRegionStart, kRegionSize), std::vector<uint8_t>(kRegionSize, 0));
  EXPECT_EQ(DebugTexts(DEBUG_ERROR),
            (std::vector<std::string>{
                "PeimInitializeLogKelServices: Failed to install Log KEL protocol, Out of Resources",
                "\nASSERT_EFI_ERROR (Status = Out of Resources)\n",
            }));
  EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"!EFI_ERROR (Status)"});
  EXPECT_FALSE(sim::BoardOf(M()).PpiInstalled(gLogKelPpiGuid));
}

TEST_F(LogKelEntryTest, BootAfterAFailedBootStartsWithTheInterfaceClear) {
  // Status bytes as a failed boot may leave them; the entry must zero both before anything is
  // sent.
  config_.nvram[kRegionStart] = {0x02, 0x02};
  board_.mp.ack = sim::MpConfig::after_reads;
  board_.mp.ack_after_reads = 0;

  ASSERT_EQ(Boot(), EFI_SUCCESS);
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x00, 0x00}));

  const sim::SendRecord sent = Send(1, "retry");
  EXPECT_EQ(sent.status, EFI_SUCCESS);
  // Stops the test here if nothing arrived, since the next line reads element 0.
  ASSERT_EQ(sim::BoardOf(M()).Calls().MpReceived().size(), 1u);
  // The payload is the five characters alone, with no terminating NUL.
  EXPECT_EQ(sim::BoardOf(M()).Calls().MpReceived()[0].data, (std::vector<uint8_t>{'r', 'e', 't', 'r', 'y'}));
}

}  // namespace
