/** @file
  Module entry: clear the CRIC mailbox region, then publish the log PPI.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/CricPeiLib.h>
#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/LogKel.h>
#include "LogKelEventPei.h"
}

namespace {

// The Foundation keeps pointers to these for the rest of PEI, so they are constant data of the image.
constexpr LOG_KEL_PPI mLogKelPpi = {CricSend};

constexpr EFI_PEI_PPI_DESCRIPTOR mLogKelPpiList = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
    &gLogKelPpiGuid,
    const_cast<LOG_KEL_PPI *>(&mLogKelPpi),
};
static_assert(mLogKelPpiList.Flags == 0x80000010u, "one PPI, last in its list");

}  // namespace

extern "C" {

EFI_STATUS EFIAPI PeimInitializeLogKelServices(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  (VOID) PeiServices;

  // The region is cleared before the PPI exists, so no consumer can send with a stale status.
  EFI_STATUS Status = InitializeCricMailBox();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PeimInitializeLogKelServices: Failed to Intialize Cric Mailbox, %r", Status));
    AssertEfiError(Status, __FILE__, __LINE__);
    return Status;
  }

  Status = PeiServicesInstallPpi(&mLogKelPpiList);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PeimInitializeLogKelServices: Failed to install Log KEL protocol, %r", Status));
    AssertEfiError(Status, __FILE__, __LINE__);
    return Status;
  }
  return Status;
}

}  // extern "C"
