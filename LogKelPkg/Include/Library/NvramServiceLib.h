/** @file
  NVRAM access through the NVRAM PPI, with an error event for every failure.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_NVRAM_SERVICE_LIB_H_
#define LOGKEL_LIBRARY_NVRAM_SERVICE_LIB_H_

#include <PiPei.h>

#ifdef __cplusplus
extern "C" {
#endif
EFI_STATUS EFIAPI QorReadNvram(UINT32 Offset, UINT32 Size, VOID *Buffer);
EFI_STATUS EFIAPI QorWriteNvram(UINT32 Offset, UINT32 Size, VOID *Buffer);
// QorWriteNvram, but a failed write's DEBUG_ERROR message is not written: its format is left in FailureMessage
// (NULL when none is due) for the caller to write with the status, once a large buffer's frame is gone.
EFI_STATUS EFIAPI QorWriteNvramDeferMessage(UINT32 Offset, UINT32 Size, VOID *Buffer, CONST CHAR8 **FailureMessage);
EFI_STATUS EFIAPI QorWriteRepeatNvram(UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer);
EFI_STATUS EFIAPI ReportPlatformErrorEvent(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT8 EventByte,
                                           UINT32 EventData1, UINT32 EventData2, UINT16 DataSize);
EFI_STATUS EFIAPI ReportPlatformStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                           EFI_STATUS_CODE_DATA *Data);
#ifdef __cplusplus
}
#endif

#endif
