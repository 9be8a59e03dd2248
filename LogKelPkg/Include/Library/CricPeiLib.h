/** @file
  The CRIC mailbox library: region, interface status, send and failure notice.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

#ifndef LOGKEL_LIBRARY_CRIC_PEI_LIB_H_
#define LOGKEL_LIBRARY_CRIC_PEI_LIB_H_

#include <CricMailbox.h>

#ifdef __cplusplus
extern "C" {
#endif
/**
  Clears the CRIC region in NVRAM (CRIC_REGION_SIZE zero bytes from CRIC_REGION_OFFSET, the interface status
  included), so a boot starts with the interface neither failed nor its notice shown.

  @retval EFI_SUCCESS  The region reads as zeros.
  @retval other        The NVRAM write's error, reported and asserted.
**/
EFI_STATUS EFIAPI InitializeCricMailBox(VOID);

/**
  Reads the two-byte interface status from NVRAM.

  @param[out]  Status  Receives the status.

  @retval EFI_SUCCESS  Status holds the bytes from NVRAM.
  @retval other        The NVRAM read's error, reported and asserted.
**/
EFI_STATUS EFIAPI ReadCricInterfaceStatus(CRIC_INTERFACE_STATUS *Status);

/**
  Writes the two-byte interface status to NVRAM.

  @param[in]  Status  The status to write, both bytes as they are.

  @retval EFI_SUCCESS  NVRAM holds the status.
  @retval other        The NVRAM write's error, reported and asserted.
**/
EFI_STATUS EFIAPI WriteCricInterfaceStatus(CRIC_INTERFACE_STATUS *Status);

/**
  Hands one message to the management processor: writes the mailbox record to NVRAM, raises the handshake
  GPO and polls it until the management processor clears it, up to 3000 times 1 ms apart (about 6 s with
  the module's timer, which measures the TSC anew before every delay). A wait that times out or whose GPO
  read fails sets CRIC_STATUS_FAILED in the interface status and, for a log entry, shows the failure notice;
  the call still succeeds, since the message was handed over.

  @param[in]  MessageType  CRIC_MESSAGE_TYPE_LOG (the failure notice is shown for it) or
                           CRIC_MESSAGE_TYPE_SILENT.
  @param[in]  Length       Data bytes, at most CRIC_MAILBOX_MAX_DATA (512).
  @param[in]  Data         Length bytes of data; must not be NULL, even when Length is 0.

  @retval EFI_SUCCESS      The GPO was raised, whatever the outcome of the wait.
  @retval EFI_UNSUPPORTED  Length is above 512, Data is NULL, or MessageType is neither type (checked in
                           that order); nothing is read or written.
  @retval EFI_ABORTED      The interface is flagged as failed; the mailbox and the GPO are not touched.
  @retval other            The error of the status read, the mailbox write or the GPO write.
**/
EFI_STATUS EFIAPI CricSend(UINT16 MessageType, UINT16 Length, CONST VOID *Data);

/**
  Shows the notice that log entries are being lost, once per boot: only when the interface status has
  CRIC_STATUS_FAILED and not yet CRIC_STATUS_NOTICE_SHOWN, which it then sets before printing the notice
  on the screen and the serial port. Its text follows PcdUseGenericBmcNotice.

  @retval EFI_SUCCESS  The notice was shown, or was not due.
  @retval other        The status read's or write's error; nothing is printed.
**/
EFI_STATUS EFIAPI DisplayCricFailureMessage(VOID);
#ifdef __cplusplus
}
#endif

#endif
