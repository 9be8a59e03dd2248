// Scan chain GPO access: what reaches the scan chain PPI and what the caller's byte holds afterwards.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <vector>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Pei/PeiFoundation.h"
#include "Tests/Support/BootFixture.h"

#include <Library/DebugLib.h>

#include <Library/PeiServicesLib.h>
#include <Library/ScanChainLib.h>
#include <Ppi/ScanChain.h>

namespace {

// A scan chain producer whose GPO reads store a chosen raw byte, standing in for hardware that
// answers with values other than 0 and 1.
struct RawScanChain {
  SCAN_CHAIN_PPI ppi;
  uint8_t raw;
  EFI_PEI_PPI_DESCRIPTOR descriptor;
};
// RawGpoRead dereferences this without a check, so it has to be set before any read goes through
// the installed PPI. TearDown clears it again, so the next test starts without a chain.
RawScanChain *g_raw = nullptr;

EFI_STATUS EFIAPI RawGpoRead(SCAN_CHAIN_PPI *, UINT32, UINT32, UINT32, UINT8 *Data) {
  *Data = g_raw->raw;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI RawGpoWrite(SCAN_CHAIN_PPI *, UINT32, UINT32, UINT32, UINT8 *) { return EFI_SUCCESS; }

class ScanChainTest : public BootFixture {
 protected:
  // Runs the library call as module code and carries its status out through the captured local.
  // The EFI_NOT_STARTED preset reaches the caller's comparison if the lambda never gets as far as
  // storing a status.
  EFI_STATUS ReadCric(uint8_t *byte) {
    EFI_STATUS status = EFI_NOT_STARTED;
    M().RunModuleCode([&] { status = ScanChainReadCricGpo(byte); });
    return status;
  }
  // The byte is both input and output: the library reduces the caller's own variable, so tests
  // look at it again after the call.
  EFI_STATUS WriteCric(uint8_t *byte) {
    EFI_STATUS status = EFI_NOT_STARTED;
    M().RunModuleCode([&] { status = ScanChainWriteCricGpo(byte); });
    return status;
  }
  void TearDown() override {
    g_raw = nullptr;
    BootFixture::TearDown();
  }
};

TEST_F(ScanChainTest, ReadReducesWhateverTheGpoAnswersToZeroOrOne) {
  // With the board's own producer switched off, the PPI installed below is the one the library
  // locates.
  config_.scan_chain_ppi = false;
  // Static because a PEI foundation may keep the descriptor pointer instead of a copy, and the
  // fixture's teardown runs after this test body has returned.
  static RawScanChain chain{{RawGpoRead, RawGpoWrite}, 0, {}};
  // PeiServicesInstallPpi takes a list and walks it until a descriptor carries the terminate flag.
  // Without the flag it would read on past this single entry.
  chain.descriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                      const_cast<EFI_GUID *>(&gScanChainPpiGuid), &chain.ppi};
  g_raw = &chain;
  M();
  EFI_STATUS installed = EFI_NOT_STARTED;
  M().RunModuleCode([&] { installed = PeiServicesInstallPpi(&chain.descriptor); });
  ASSERT_EQ(installed, EFI_SUCCESS);

  // Only a raw 1 counts as 1. The last two rows rule out other reductions: a test for nonzero
  // would turn 2 into 1, and a mask of bit 0 would turn 0xFF into 1.
  const struct {
    uint8_t raw;
    uint8_t seen;
  } cases[] = {{1, 1}, {0, 0}, {2, 0}, {0xFF, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.raw));
    chain.raw = c.raw;
    // 0x55 is neither of the two results, so a call that leaves the byte alone fails in every
    // case.
    uint8_t byte = 0x55;
    EXPECT_EQ(ReadCric(&byte), EFI_SUCCESS);
    EXPECT_EQ(byte, c.seen);
  }
}

TEST_F(ScanChainTest, CricGpoIsAddressedFifteenFifteenAndOnlyOneRaisesIt) {
  Boot();
  // Drops whatever was recorded during boot, so the call count below covers just the two writes
  // made here.
  M().ClearLogs();
  uint8_t one = 1;
  uint8_t two = 2;
  // The 1 goes first so that the GPO is already up when the 2 is written. CricGpo() turning false
  // then shows that a 0 really arrived, not that the second write was dropped.
  EXPECT_EQ(WriteCric(&one), EFI_SUCCESS);
  EXPECT_TRUE(M().CricGpo());
  EXPECT_EQ(WriteCric(&two), EFI_SUCCESS);
  EXPECT_EQ(two, 0);  // reduced in the caller's own variable
  EXPECT_FALSE(M().CricGpo());

  const auto &calls = M().ScanChainCalls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto &call : calls) {
    EXPECT_EQ(call.op, "GpoWrite");
    EXPECT_EQ(call.zero, 0u);
    EXPECT_EQ(call.first, 15u);
    EXPECT_EQ(call.second, 15u);
  }
  // The log holds the values as the PPI received them. The 2 had already become 0 there, so the
  // reduction comes before the call.
  EXPECT_EQ(calls[0].value, 1);
  EXPECT_EQ(calls[1].value, 0);
}

// Any byte other than exactly 1 drives the line low, odd ones included.
TEST_F(ScanChainTest, WriteDrivesOnlyAOneHigh) {
  Boot();
  const struct {
    uint8_t asked;
    uint8_t driven;
  } cases[] = {{0, 0}, {3, 0}, {0x81, 0}, {0xFF, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.asked));
    uint8_t up = 1;
    ASSERT_EQ(WriteCric(&up), EFI_SUCCESS);
    M().ClearLogs();
    uint8_t byte = c.asked;
    EXPECT_EQ(WriteCric(&byte), EFI_SUCCESS);
    EXPECT_EQ(byte, c.driven);
    ASSERT_EQ(M().ScanChainCalls().size(), 1u);
    EXPECT_EQ(M().ScanChainCalls()[0].value, c.driven);
    EXPECT_EQ(M().CricGpo(), c.driven == 1);
  }
}

TEST_F(ScanChainTest, GeneralOperationsPassTheNumbersInOrder) {
  Boot();
  M().ClearLogs();
  uint8_t byte = 1;
  // The four numbers all differ, and the read's have high bits set, so swapped or narrowed
  // arguments show up: 0x10000003 cut to 16 bits would be 3.
  M().RunModuleCode([&] {
    (void)ScanChainLibGpoWrite(3, 9, &byte);
    (void)ScanChainLibGpoRead(0x10000003u, 0x80000009u, &byte);
  });
  const auto &calls = M().ScanChainCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "GpoWrite");
  EXPECT_EQ(calls[0].zero, 0u);
  EXPECT_EQ(calls[0].first, 3u);
  EXPECT_EQ(calls[0].second, 9u);
  EXPECT_EQ(calls[1].op, "GpoRead");
  EXPECT_EQ(calls[1].first, 0x10000003u);
  EXPECT_EQ(calls[1].second, 0x80000009u);
}

TEST_F(ScanChainTest, WithoutThePpiEachOperationNamesItselfAndStillReduces) {
  config_.scan_chain_ppi = false;
  Boot();
  M().ClearLogs();

  // With no PPI to fill or take the byte, the reduction works on what the caller left there: 1
  // stays 1, while 7 and 2 become 0. A caller can therefore see a plausible 1 after a failed read
  // and has to check the status.
  uint8_t kept = 1;
  uint8_t cleared = 7;
  uint8_t written = 2;
  const EFI_STATUS read_kept = ReadCric(&kept);
  const EFI_STATUS read_cleared = ReadCric(&cleared);
  const EFI_STATUS write = WriteCric(&written);

  // The location's own status comes back unchanged.
  EXPECT_EQ(read_kept, EFI_NOT_FOUND);
  EXPECT_EQ(read_cleared, EFI_NOT_FOUND);
  EXPECT_EQ(write, EFI_NOT_FOUND);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(cleared, 0);
  EXPECT_EQ(written, 0);
  const std::string status = "Not Found";
  // One message per call, in call order. The names are those of the general operations, because
  // the CRIC calls go through them.
  EXPECT_EQ(DebugTexts(DEBUG_ERROR), (std::vector<std::string>{
                                         "ScanChainLibGpoRead: Unable to locate scan chain protocol, " + status + "\n",
                                         "ScanChainLibGpoRead: Unable to locate scan chain protocol, " + status + "\n",
                                         "ScanChainLibGpoWrite: Unable to locate scan chain protocol, " + status + "\n",
                                     }));
  EXPECT_TRUE(M().ScanChainCalls().empty());
  EXPECT_TRUE(AssertionExpressions().empty());
}

// A Foundation that reports the PPI found but hands back no interface: treated as a missing PPI, never
// called through.
TEST_F(ScanChainTest, PpiFoundWithoutAnInterfaceIsNotFoundAndNeverCalled) {
  Boot();
  ASSERT_EQ(sim::BoardOf(M()).Foundation().InstallNullInterface(gScanChainPpiGuid), EFI_SUCCESS);
  M().ClearLogs();

  // A 1 passes through the reduction unchanged, and written to a working PPI it would raise the
  // GPO. That gives the CricGpo() check at the end its meaning.
  uint8_t read = 1;
  uint8_t written = 1;
  EXPECT_EQ(ReadCric(&read), EFI_NOT_FOUND);
  EXPECT_EQ(WriteCric(&written), EFI_NOT_FOUND);
  // The status alone does not show how the run ended. This one must have returned normally, not
  // stopped on a call through the null interface.
  EXPECT_EQ(M().LastOutcome().kind, sim::Outcome::completed);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(DebugTexts(DEBUG_ERROR), (std::vector<std::string>{
                                         "ScanChainLibGpoRead: Unable to locate scan chain protocol, Not Found\n",
                                         "ScanChainLibGpoWrite: Unable to locate scan chain protocol, Not Found\n",
                                     }));
  EXPECT_TRUE(M().ScanChainCalls().empty());
  EXPECT_FALSE(M().CricGpo());
}

TEST_F(ScanChainTest, FailingReadIsReturnedSilentlyAndTheByteStillReduced) {
  Boot();
  M().ClearLogs();
  M().Faults().push_back({"GpoRead", 0, EFI_DEVICE_ERROR});
  uint8_t byte = 0xFF;
  // The PPI is present here, so the error comes from the GPO read itself. Since the byte still
  // ends as 0, only the status tells this failure from a real 0.
  EXPECT_EQ(ReadCric(&byte), EFI_DEVICE_ERROR);
  EXPECT_EQ(byte, 0);
  // The "Unable to locate" message belongs to the lookup. An error from the PPI's own function is
  // passed up without one.
  EXPECT_TRUE(DebugTexts(DEBUG_ERROR).empty());
  EXPECT_TRUE(EventValues().empty());
}

}  // namespace
