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
/**
  Reads NVRAM through the NVRAM PPI. A zero Size or a NULL Buffer is reported as an error event and
  passed on to the PPI, which decides what it means.

  @param[in]   Offset  The first NVRAM byte.
  @param[in]   Size    Bytes to read.
  @param[out]  Buffer  Receives the bytes.

  @retval EFI_SUCCESS    Buffer holds the bytes.
  @retval EFI_NOT_READY  There is no NVRAM PPI.
  @retval other          The PPI's error, sent as an error event and written as a DEBUG_ERROR message.
**/
EFI_STATUS EFIAPI QorReadNvram(UINT32 Offset, UINT32 Size, VOID *Buffer);

/**
  Writes NVRAM through the NVRAM PPI, as QorReadNvram reads it.

  @param[in]  Offset  The first NVRAM byte written.
  @param[in]  Size    Bytes in Buffer.
  @param[in]  Buffer  The bytes.

  @retval EFI_SUCCESS    NVRAM holds the bytes.
  @retval EFI_NOT_READY  There is no NVRAM PPI.
  @retval other          The PPI's error, sent as an error event and written as a DEBUG_ERROR message.
**/
EFI_STATUS EFIAPI QorWriteNvram(UINT32 Offset, UINT32 Size, VOID *Buffer);

/**
  QorWriteNvram, but a failed write's DEBUG_ERROR message is not written: its format is left for the
  caller to write with the status, once a large buffer's frame is gone.

  @param[in]   Offset          The first NVRAM byte written.
  @param[in]   Size            Bytes in Buffer.
  @param[in]   Buffer          The bytes.
  @param[out]  FailureMessage  Receives the message's format (one %r for the status), NULL when none is due.

  @retval EFI_SUCCESS    NVRAM holds the bytes.
  @retval EFI_NOT_READY  There is no NVRAM PPI.
  @retval other          The PPI's error, sent as an error event.
**/
EFI_STATUS EFIAPI QorWriteNvramDeferMessage(UINT32 Offset, UINT32 Size, VOID *Buffer, CONST CHAR8 **FailureMessage);

/**
  Writes the Size bytes at Buffer Count times, back to back, from Offset on, through the NVRAM PPI. Its
  error event and message are those of a read.

  @param[in]  Offset  The first NVRAM byte written.
  @param[in]  Size    Bytes in Buffer.
  @param[in]  Count   How many times Buffer is written.
  @param[in]  Buffer  The bytes.

  @retval EFI_SUCCESS    NVRAM holds the bytes.
  @retval EFI_NOT_READY  There is no NVRAM PPI.
  @retval other          The PPI's error, sent as an error event and written as a DEBUG_ERROR message.
**/
EFI_STATUS EFIAPI QorWriteRepeatNvram(UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer);

/**
  Sends a platform error event: a PLATFORM_ERROR_EVENT_DATA record through ReportPlatformStatusCode.

  @param[in]  Type        The status code type.
  @param[in]  Value       The event's status code value; must not be 0.
  @param[in]  EventByte   The record's event byte.
  @param[in]  EventData1  The record's first data word.
  @param[in]  EventData2  The record's second data word.
  @param[in]  DataSize    The record's data size, as its header states it.

  @retval EFI_SUCCESS            The event was reported.
  @retval EFI_INVALID_PARAMETER  Value is 0; nothing is reported.
  @retval EFI_ABORTED            The status code could not be reported.
**/
EFI_STATUS EFIAPI ReportPlatformErrorEvent(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT8 EventByte,
                                           UINT32 EventData1, UINT32 EventData2, UINT16 DataSize);

/**
  Reports a status code with gPlatformErrorEventGuid as its caller, through the PEI services, when
  PcdReportStatusCodePropertyMask enables its type.

  @param[in]  Type   The status code type (progress, error or debug).
  @param[in]  Value  The status code value.
  @param[in]  Data   The status code's data, or NULL.

  @retval EFI_SUCCESS      The status code was reported.
  @retval EFI_UNSUPPORTED  There is no PEI services table, or the mask disables the type.
  @retval other            The PEI services' ReportStatusCode's error.
**/
EFI_STATUS EFIAPI ReportPlatformStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                           EFI_STATUS_CODE_DATA *Data);
#ifdef __cplusplus
}
#endif

#endif
