// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PeiServicesLib.h>

#include <gtest/gtest.h>

#include <cstring>

#include "FakePei.h"

namespace {

using namespace platform_test;

constexpr EFI_GUID kPpiGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
// Differs from kPpiGuid in the last byte alone, so a comparison that stopped short of 16 bytes
// would wrongly find the PPI.
constexpr EFI_GUID kMissingGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 5}};

TEST(PeiServicesLibTest, ForwardsToTheCurrentTable) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  int PpiObject = 0;
  Pei.AddPpi(kPpiGuid, &PpiObject);

  void *Ppi = nullptr;
  EXPECT_EQ(EFI_SUCCESS, PeiServicesLocatePpi(&kPpiGuid, 0, nullptr, &Ppi));
  EXPECT_EQ(&PpiObject, Ppi);
  // Cleared so that the check after the failed lookup shows nothing was written, rather than
  // seeing the pointer left by the first one.
  Ppi = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, PeiServicesLocatePpi(&kMissingGuid, 0, nullptr, &Ppi));
  EXPECT_EQ(nullptr, Ppi);
  ASSERT_EQ(2u, Pei.Locates.size());
  EXPECT_EQ(0, std::memcmp(&kMissingGuid, &Pei.Locates[1].Guid, sizeof(EFI_GUID)));
  EXPECT_FALSE(Pei.Locates[1].DescriptorRequested);

  // The descriptor's GUID field is not const, hence the cast. The fake records the descriptor's
  // address, which the test compares below.
  static EFI_PEI_PPI_DESCRIPTOR Descriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                              const_cast<EFI_GUID *>(&kPpiGuid), &PpiObject};
  EXPECT_EQ(EFI_SUCCESS, PeiServicesInstallPpi(&Descriptor));
  ASSERT_EQ(1u, Pei.Installs.size());
  EXPECT_EQ(&Descriptor, Pei.Installs[0]);
}

TEST(PeiServicesLibTest, NoTableNoCall) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  Pei.SetSlot(nullptr);
  ClearDebugRecords();
  void *Ppi = nullptr;
  EXPECT_EQ(EFI_NOT_READY, PeiServicesLocatePpi(&kPpiGuid, 0, nullptr, &Ppi));
  // With no table the argument is not used, so NULL can be passed here.
  EXPECT_EQ(EFI_NOT_READY, PeiServicesInstallPpi(nullptr));
  EXPECT_EQ(nullptr, Ppi);
  EXPECT_TRUE(Pei.Locates.empty());
  EXPECT_TRUE(Pei.Installs.empty());
  // One assertion for each of the two calls. The test DebugAssert returns, which lets the
  // EFI_NOT_READY results be seen.
  EXPECT_EQ(2u, DebugAssertions().size());
}

}  // namespace
