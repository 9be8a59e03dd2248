/** @file
  The CRIC region in NVRAM and its two-byte interface status, the only state the log service keeps.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/CricPeiLib.h>
#include <Library/NvramServiceLib.h>
}
#include "CricPeiInternal.h"

static_assert(CRIC_MAILBOX_OFFSET - CRIC_REGION_OFFSET + sizeof(CRIC_MAILBOX_MESSAGE) <=
                  FixedPcdGet16(PcdCricRegionSize),
              "the record lies inside the CRIC region");

extern "C" {

EFI_STATUS EFIAPI InitializeCricMailBox(VOID) {
  // One zero byte repeated over the region keeps the stack small.
  UINT8 Zero = 0;
  EFI_STATUS Status = QorWriteRepeatNvram(CRIC_BOARD_REGION_OFFSET, sizeof(Zero), CRIC_BOARD_REGION_SIZE, &Zero);
  if (EFI_ERROR(Status)) {
    CricReportAndAssert("%a: QorWriteRepeatNvram failed clearing CRIC NVRAM region! Status = %r\n",
                        "InitializeCricMailBox", Status, __FILE__, __LINE__);
  }
  return Status;
}

EFI_STATUS EFIAPI ReadCricInterfaceStatus(CRIC_INTERFACE_STATUS *InterfaceStatus) {
  EFI_STATUS Status = QorReadNvram(CRIC_BOARD_INTERFACE_STATUS_OFFSET, sizeof(*InterfaceStatus), InterfaceStatus);
  if (EFI_ERROR(Status)) {
    CricReportAndAssert("%a: QorReadNvram failed reading CRIC Interface Status! Status = %r\n",
                        "ReadCricInterfaceStatus", Status, __FILE__, __LINE__);
  }
  return Status;
}

EFI_STATUS EFIAPI WriteCricInterfaceStatus(CRIC_INTERFACE_STATUS *InterfaceStatus) {
  EFI_STATUS Status = QorWriteNvram(CRIC_BOARD_INTERFACE_STATUS_OFFSET, sizeof(*InterfaceStatus), InterfaceStatus);
  if (EFI_ERROR(Status)) {
    CricReportAndAssert("%a: QorWriteNvram failed writing CRIC Interface Status! Status = %r\n",
                        "WriteCricInterfaceStatus", Status, __FILE__, __LINE__);
  }
  return Status;
}

}  // extern "C"
