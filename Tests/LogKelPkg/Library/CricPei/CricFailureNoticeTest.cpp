// The failure notice: when it is due, what it records in NVRAM, and what reaches screen and serial port.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <algorithm>
#include <string>
#include <vector>

#include "CricNotices.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Pei/Guids.h"
#include "Simulator/Pei/PeiFoundation.h"
#include "Tests/Support/BootFixture.h"
#include "Tests/Support/ConsoleModel.h"

#include <Library/DebugLib.h>

#include <Guid/PlatformPcdTokenSpace.h>
#include <Library/CricPeiLib.h>

namespace {

class CricNoticeTest : public BootFixture {
 protected:
  void BootWithStatus(std::vector<uint8_t> status) {
    ASSERT_EQ(Boot(), EFI_SUCCESS);
    M().Memory().WriteNvram(0x4FE, status);
    M().ClearLogs();
  }
  EFI_STATUS Display() {
    EFI_STATUS status = EFI_NOT_STARTED;
    M().RunModuleCode([&] { status = DisplayCricFailureMessage(); });
    return status;
  }
  size_t StatusWrites() {
    size_t writes = 0;
    for (const auto &call : sim::BoardOf(M()).Calls().NvramCalls())
      writes += (call.op == "WriteRepeat" && call.offset == 0x4FE);
    return writes;
  }
};

struct DueCase {
  const char *name;
  std::vector<uint8_t> before;
  bool printed;
  std::vector<uint8_t> after;
};

class CricNoticeDueTest : public CricNoticeTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(CricNoticeDueTest, PrintedOnlyWhenFailedAndNotYetShown) {
  const DueCase &c = GetParam();
  BootWithStatus(c.before);
  const std::string row_before = ScreenRow(5);

  EXPECT_EQ(Display(), EFI_SUCCESS);

  EXPECT_EQ(CricStatus(), c.after) << Hex(CricStatus());
  EXPECT_EQ(SerialText(), c.printed ? kKerrinNotice : "");
  EXPECT_EQ(StatusWrites(), c.printed ? 1u : 0u);
  EXPECT_EQ(sim::BoardOf(M()).Calls().PcdQueries().size(), c.printed ? 1u : 0u);  // the PCD is read only when printing
  if (c.printed) {
    EXPECT_EQ(ScreenRowTrimmed(5), kNoticeFirstLine);
  } else {
    EXPECT_EQ(ScreenRow(5), row_before);
  }

  // Never twice in one boot.
  M().ClearLogs();
  EXPECT_EQ(Display(), EFI_SUCCESS);
  EXPECT_EQ(SerialText(), "");
  EXPECT_EQ(StatusWrites(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CricNoticeDueTest,
                         ::testing::Values(DueCase{"Failed", {0x02, 0x00}, true, {0x02, 0x02}},
                                           DueCase{"Clear", {0x00, 0x00}, false, {0x00, 0x00}},
                                           DueCase{"ShownButNotFailed", {0x00, 0x02}, false, {0x00, 0x02}},
                                           DueCase{"AlreadyShown", {0x02, 0x02}, false, {0x02, 0x02}},
                                           // Only the failed bit decides, not the rest of Byte0.
                                           DueCase{"OtherBitsButNotFailed", {0xFD, 0x00}, false, {0xFD, 0x00}},
                                           // Bits without meaning survive the update as read.
                                           DueCase{"OtherBitsKept", {0xC3, 0x05}, true, {0xC3, 0x07}}),
                         [](const ::testing::TestParamInfo<DueCase> &info) { return std::string(info.param.name); });

// On a screen left in other colours the notice's cells take light grey on black (0x07), character and
// attribute byte alike, where the console's layout rules put them; no other byte of video memory changes.
TEST_F(CricNoticeTest, NoticeIsLightGreyOnBlackWhateverColoursTheScreenHeld) {
  BootWithStatus({0x02, 0x00});
  uint8_t *const window = reinterpret_cast<uint8_t *>(uintptr_t{sim::kVgaBase});
  for (uint32_t i = 0; i < sim::kVgaPageBytes; i += 2) {
    window[i] = '.';
    window[i + 1] = 0x4E;
  }
  rel::ConsoleModel model;
  std::copy(window, window + model.window.size(), model.window.begin());
  model.Write(kKerrinNotice, 0x07);
  const uint16_t start = Cursor();

  EXPECT_EQ(Display(), EFI_SUCCESS);

  EXPECT_EQ(window[2 * start], '3');
  EXPECT_EQ(window[2 * start + 1], 0x07);
  const auto [ours, theirs] = std::mismatch(window, window + model.window.size(), model.window.begin());
  EXPECT_EQ(ours, window + model.window.size())
      << "video byte " << (ours - window) << " is " << int(*ours) << ", the layout rules give " << int(*theirs);
}

TEST_F(CricNoticeTest, PcdChoosesTheText) {
  const struct {
    bool generic;
    const char *text;
  } cases[] = {{true, kGenericBmcNotice}, {false, kKerrinNotice}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.generic);
    board_.generic_bmc_notice = c.generic;
    Rebuild();
    BootWithStatus({0x02, 0x00});

    EXPECT_EQ(Display(), EFI_SUCCESS);

    EXPECT_EQ(SerialText(), c.text);
    ASSERT_EQ(sim::BoardOf(M()).Calls().PcdQueries().size(), 1u);
    EXPECT_EQ(sim::BoardOf(M()).Calls().PcdQueries()[0].token, 0x12000034u);
    EXPECT_TRUE(sim::GuidEqual(sim::BoardOf(M()).Calls().PcdQueries()[0].token_space, gPlatformPcdTokenSpaceGuid));
  }
}

// No PCD PPI, or one located with no interface behind it: the location is asserted on, the setting reads
// FALSE (the platform's own text) and the notice is shown, with nothing called through a missing PPI.
TEST_F(CricNoticeTest, PcdPpiThatCannotBeLocatedAssertsAndChoosesThePlatformText) {
  for (const bool installed_without_interface : {false, true}) {
    SCOPED_TRACE(installed_without_interface);
    board_.generic_bmc_notice = true;  // what the real PPI would answer
    board_.pcd_ppi = false;
    Rebuild();
    BootWithStatus({0x02, 0x00});
    if (installed_without_interface) {
      ASSERT_EQ(sim::BoardOf(M()).Foundation().InstallNullInterface(sim::kPcdPpiGuid), EFI_SUCCESS);
    }

    EXPECT_EQ(Display(), EFI_SUCCESS);

    EXPECT_EQ(M().LastOutcome().kind, sim::Outcome::completed);
    EXPECT_EQ(SerialText(), kKerrinNotice);
    EXPECT_EQ(ScreenRowTrimmed(5), kNoticeFirstLine);
    EXPECT_TRUE(sim::BoardOf(M()).Calls().PcdQueries().empty());
    EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x02, 0x02}));
    EXPECT_EQ(DebugTexts(DEBUG_ERROR), std::vector<std::string>{"\nASSERT_EFI_ERROR (Status = Not Found)\n"});
    EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"!EFI_ERROR (Status)"});
  }
}

TEST_F(CricNoticeTest, FailedBitWritePrintsNothingAndTheNextCallRetries) {
  BootWithStatus({0x02, 0x00});
  M().Faults().Rules().push_back({"NvramWriteRepeat", 2, EFI_DEVICE_ERROR});  // 1: the boot's clearing

  EXPECT_EQ(Display(), EFI_DEVICE_ERROR);
  EXPECT_EQ(SerialText(), "");
  EXPECT_EQ(ScreenRowTrimmed(5), "");
  EXPECT_TRUE(sim::BoardOf(M()).Calls().PcdQueries().empty());
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x02, 0x00}));
  const auto errors = DebugTexts(DEBUG_ERROR);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "DisplayCricFailureMessage: WriteCricInterfaceStatus failed! Status = Device Error\n");

  M().ClearLogs();
  EXPECT_EQ(Display(), EFI_SUCCESS);
  EXPECT_EQ(SerialText(), kKerrinNotice);
  EXPECT_EQ(CricStatus(), (std::vector<uint8_t>{0x02, 0x02}));
}

TEST_F(CricNoticeTest, FailedStatusReadIsReturned) {
  BootWithStatus({0x02, 0x00});
  M().Faults().Rules().push_back({"NvramRead", 0, EFI_DEVICE_ERROR});

  EXPECT_EQ(Display(), EFI_DEVICE_ERROR);

  EXPECT_EQ(SerialText(), "");
  EXPECT_EQ(StatusWrites(), 0u);
  const auto errors = DebugTexts(DEBUG_ERROR);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "DisplayCricFailureMessage: ReadCricInterfaceStatus failed! Status = Device Error\n");
}

}  // namespace
