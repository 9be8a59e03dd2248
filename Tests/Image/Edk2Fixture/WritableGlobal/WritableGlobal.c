// SPDX-License-Identifier: BSD-2-Clause-Patent
// Writable data of the module's own: an initialised counter (.data), a zero-initialised state (.bss) and
// a function's static, and a global named as one of EDK II's read-only library globals but defined here.
#include <PiPei.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesLib.h>

UINT32         mCount = 1;
STATIC UINT32  mState;
// BaseLib's own is STATIC in its CpuDeadLoop.c: the name alone must not let this one pass.
volatile UINT32  mDeadLoopComparator;

STATIC CONST EFI_PEI_PPI_DESCRIPTOR  mPpi = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gFixturePpiGuid, (VOID *)&mState
};

EFI_STATUS
EFIAPI
FixtureEntry (
  IN EFI_PEI_FILE_HANDLE     FileHandle,
  IN CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  STATIC UINT32  Calls;

  mCount += PatchPcdGet32 (PcdFixtureValue) + Calls++ + mDeadLoopComparator;
  mState   = (UINT32)(UINTN)FileHandle;
  return mCount > 0x100 ? EFI_UNSUPPORTED : PeiServicesInstallPpi (&mPpi);
}
