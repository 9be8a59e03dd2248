// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PcdLib.h>
#include <Ppi/PiPcd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakePei.h"

namespace {

using namespace platform_test;

constexpr EFI_GUID kTokenSpace = {0x12345678, 0x9abc, 0xdef0, {1, 1, 2, 3, 5, 8, 13, 21}};
constexpr EFI_GUID kPcdPpiGuid = {0x01f34d25, 0x4de2, 0x23ad, {0x3f, 0xf3, 0x36, 0x35, 0x3f, 0xf3, 0x23, 0xf1}};

// The PPI answers from here and records what it was asked.
struct PcdState {
  const EFI_GUID *Guid = nullptr;
  UINTN Token = 0;
  BOOLEAN Answer = FALSE;
} gPcd;

BOOLEAN EFIAPI GetBool(const EFI_GUID *Guid, UINTN TokenNumber) {
  gPcd.Guid = Guid;
  gPcd.Token = TokenNumber;
  return gPcd.Answer;
}

std::string Text(const std::vector<char> &V) { return std::string(V.begin(), V.end()); }

TEST(PeiPcdLibTest, PassesTheAnswerThrough) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  EFI_PEI_PCD_PPI Ppi{};
  Ppi.GetBool = GetBool;
  Pei.AddPpi(kPcdPpiGuid, &Ppi);
  ClearDebugRecords();
  // 2 stands for a PPI that returns a non-canonical TRUE: it is handed back as it came.
  for (BOOLEAN Answer : {TRUE, FALSE, (BOOLEAN)2}) {
    gPcd = {};
    gPcd.Answer = Answer;
    EXPECT_EQ(Answer, LibPcdGetExBool(&kTokenSpace, 0x4001));
    EXPECT_EQ(&kTokenSpace, gPcd.Guid);
    EXPECT_EQ(0x4001u, gPcd.Token);
  }
  ASSERT_EQ(3u, Pei.Locates.size());  // located anew at every read
  EXPECT_EQ(0, std::memcmp(&kPcdPpiGuid, &Pei.Locates[0].Guid, sizeof(EFI_GUID)));
  EXPECT_EQ(0u, Pei.Locates[0].Instance);
  EXPECT_FALSE(Pei.Locates[0].DescriptorRequested);
  EXPECT_TRUE(DebugAssertions().empty());
}

TEST(PeiPcdLibTest, MissingPpiAssertsAndReadsFalse) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  ClearDebugRecords();
  EXPECT_EQ(FALSE, LibPcdGetExBool(&kTokenSpace, 1));
  ASSERT_EQ(1u, DebugMessages().size());
  EXPECT_EQ("\nASSERT_EFI_ERROR (Status = Not Found)\n", Text(DebugMessages()[0].Text));
  ASSERT_EQ(1u, DebugAssertions().size());
  // MdePkg's ASSERT_EFI_ERROR records the check with EFI_ERROR expanded, and so does this stand-in.
  EXPECT_EQ("!(((INTN)(RETURN_STATUS)(Status)) < 0)", Text(DebugAssertions()[0].Description));
}

// Located "successfully" with no interface behind it: read as FALSE rather than called through.
TEST(PeiPcdLibTest, PpiFoundWithoutAnInterfaceReadsFalse) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  Pei.AddPpi(kPcdPpiGuid, nullptr);
  ClearDebugRecords();
  EXPECT_EQ(FALSE, LibPcdGetExBool(&kTokenSpace, 1));
  EXPECT_EQ(1u, Pei.Locates.size());
}

TEST(PeiPcdLibTest, NullGuidAsserts) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  EFI_PEI_PCD_PPI Ppi{};
  Ppi.GetBool = GetBool;
  Pei.AddPpi(kPcdPpiGuid, &Ppi);
  ClearDebugRecords();
  gPcd = {};
  gPcd.Answer = TRUE;
  EXPECT_EQ(TRUE, LibPcdGetExBool(nullptr, 5));
  ASSERT_EQ(1u, DebugAssertions().size());
  EXPECT_EQ("Guid != ((void *) 0)", Text(DebugAssertions()[0].Description));
}

}  // namespace
