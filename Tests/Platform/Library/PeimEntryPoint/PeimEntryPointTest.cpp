// Built twice: with the module's revision 0 (no check) and with a required revision.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PeimEntryPoint.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePei.h"

#ifndef TEST_PEIM_REVISION
// Without a definition from the build the module requires revision 0, which every table satisfies.
#define TEST_PEIM_REVISION 0
#endif

// The entry point library links against this symbol. A const at namespace scope would be local to
// its file without the extern.
extern "C" CONST UINT32 _gPeimRevision = TEST_PEIM_REVISION;

namespace {
// The two hooks below have fixed C signatures, so the test hands them their expected arguments and
// the status to return through these globals, and reads the call order back from gCalls.
std::vector<std::string> gCalls;
EFI_PEI_FILE_HANDLE gFileHandle;
CONST EFI_PEI_SERVICES **gPeiServices;
EFI_STATUS gEntryStatus;
}  // namespace

extern "C" VOID EFIAPI ProcessLibraryConstructorList(EFI_PEI_FILE_HANDLE FileHandle,
                                                     CONST EFI_PEI_SERVICES **PeiServices) {
  gCalls.push_back("constructors");
  EXPECT_EQ(gFileHandle, FileHandle);
  EXPECT_EQ(gPeiServices, PeiServices);
}

extern "C" EFI_STATUS EFIAPI ProcessModuleEntryPointList(EFI_PEI_FILE_HANDLE FileHandle,
                                                         CONST EFI_PEI_SERVICES **PeiServices) {
  gCalls.push_back("entry");
  EXPECT_EQ(gFileHandle, FileHandle);
  EXPECT_EQ(gPeiServices, PeiServices);
  // This status must come out of _ModuleEntryPoint unchanged, warnings included.
  return gEntryStatus;
}

namespace {

using namespace platform_test;

// The Foundation's table says revision 1.70 (0x00010046).
TEST(PeimEntryPointTest, RunsConstructorsThenEntryAndReturnsItsStatus) {
  TestCpu Cpu;
  FakePei Pei(Cpu);
  int File = 0;
  gFileHandle = &File;
  gPeiServices = Pei.Pointer();
  // The major revision is in the upper 16 bits and the minor in the lower, so 1.70 is 0x00010046.
  // A module that requires exactly that runs; one that requires 0x00020000 does not.
  const bool Compatible = TEST_PEIM_REVISION <= 0x00010046;
  for (EFI_STATUS Status : {EFI_SUCCESS, EFI_DEVICE_ERROR, EFI_WARN_STALE_DATA}) {
    gCalls.clear();
    gEntryStatus = Status;
    EFI_STATUS Returned = _ModuleEntryPoint(&File, Pei.Pointer());
    if (Compatible) {
      EXPECT_EQ(Status, Returned);
      EXPECT_EQ((std::vector<std::string>{"constructors", "entry"}), gCalls);
    } else {
      EXPECT_EQ(EFI_INCOMPATIBLE_VERSION, Returned);
      // A refused module must not run even its library constructors.
      EXPECT_TRUE(gCalls.empty());
    }
  }
}

}  // namespace
