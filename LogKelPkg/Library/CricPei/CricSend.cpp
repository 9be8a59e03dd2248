/** @file
  The log PPI's one operation: hand a message to the management processor through the NVRAM mailbox
  and the GPO handshake.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/CricPeiLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/NvramServiceLib.h>
#include <Library/ScanChainLib.h>
#include <Library/TimerLib.h>
}
#include "CricPeiInternal.h"

namespace {

constexpr UINT32 kHandshakePollLimit = 3000;
constexpr UINTN kHandshakePollDelayUs = 1000;

// The 516-byte record lives only in this frame, which is gone before a failed write's messages and assertion
// are reported: the NVRAM wrapper leaves its message to the caller, so only its error event (a 32-byte record)
// is sent while the record is here. Nor does the failure notice, the GPO or the wait ever stack on top of it.
// The whole record is written every time so no byte of an earlier message survives behind this one.
__attribute__((noinline)) EFI_STATUS WriteMailboxRecord(UINT16 MessageType, UINT16 Length, CONST VOID *Data,
                                                        CONST CHAR8 **NvramMessage) {
  CRIC_MAILBOX_MESSAGE Message;
  ZeroMem(&Message, sizeof(Message));
  Message.MessageType[0] = static_cast<UINT8>(MessageType & 0xFF);
  Message.MessageType[1] = static_cast<UINT8>(MessageType >> 8);
  Message.DataLength[0] = static_cast<UINT8>(Length >> 8);
  Message.DataLength[1] = static_cast<UINT8>(Length & 0xFF);
  if (Length != 0) {
    CopyMem(Message.Data, Data, Length);
  }
  return QorWriteNvramDeferMessage(CRIC_BOARD_MAILBOX_OFFSET, sizeof(Message), &Message, NvramMessage);
}

// A refusal or failure that points to a programming or platform error, asserted at the caller's line.
__attribute__((noinline)) VOID ReportAndAssert(CONST CHAR8 *Format, EFI_STATUS Status, UINTN Line) {
  CricReportAndAssert(Format, "CricSend", Status, __FILE__, Line);
}

}  // namespace

extern "C" {

EFI_STATUS EFIAPI CricSend(UINT16 MessageType, UINT16 Length, CONST VOID *Data) {
  EFI_STATUS Status;

  DEBUG((DEBUG_INFO, "%a\n", "CricSend"));

  if (Length > CRIC_MAILBOX_MAX_DATA) {
    Status = EFI_UNSUPPORTED;
    ReportAndAssert("%a: Message exceeds CRIC mailbox size! Status = %r\n", Status, __LINE__);
    return Status;
  }
  if (Data == NULL) {
    Status = EFI_UNSUPPORTED;
    ReportAndAssert("%a: Data must not be NULL! Status = %r\n", Status, __LINE__);
    return Status;
  }
  if ((MessageType != CRIC_MESSAGE_TYPE_LOG) && (MessageType != CRIC_MESSAGE_TYPE_SILENT)) {
    Status = EFI_UNSUPPORTED;
    ReportAndAssert("%a: Invalid message type! Status = %r\n", Status, __LINE__);
    return Status;
  }

  // This copy is what a failed wait writes back, so bits the module does not own survive as read.
  // Defined even when a read returns a warning without data. Member by member: an unoptimised build
  // turns an aggregate initialiser into a call of memset, which no EDK II library provides.
  CRIC_INTERFACE_STATUS InterfaceStatus;
  InterfaceStatus.Byte0 = 0;
  InterfaceStatus.Byte1 = 0;
  Status = ReadCricInterfaceStatus(&InterfaceStatus);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a: ReadCricInterfaceStatus failed! Status = %r\n", "CricSend", Status));
    return Status;
  }

  if ((InterfaceStatus.Byte0 & CRIC_STATUS_FAILED) != 0) {
    if (MessageType == CRIC_MESSAGE_TYPE_LOG) {
      (VOID) DisplayCricFailureMessage();
    }
    DEBUG((DEBUG_ERROR, "%a: Aborting - CRIC was previously flagged as failed!\n", "CricSend"));
    return EFI_ABORTED;
  }

  CONST CHAR8 *NvramMessage;
  Status = WriteMailboxRecord(MessageType, Length, Data, &NvramMessage);
  if (EFI_ERROR(Status)) {
    // The wrapper's own message, in its place before ours.
    if (NvramMessage != NULL) {
      DEBUG((DEBUG_ERROR, NvramMessage, Status));
    }
    ReportAndAssert("%a: Failed copying data to NVRAM mailbox! Status = %r\n", Status, __LINE__);
    return Status;
  }

  // Raised only after the record is complete in NVRAM: the raise is what tells the processor to read it.
  UINT8 Handshake = 1;
  Status = ScanChainWriteCricGpo(&Handshake);
  if (EFI_ERROR(Status)) {
    ReportAndAssert("%a: ScanChainWriteCricGpo failed! Status = %r\n", Status, __LINE__);
    return Status;
  }
  DEBUG((DEBUG_INFO, "%a: GPO handshake set.  Waiting for Kerrin FW\n", "CricSend"));

  BOOLEAN WaitFailed = FALSE;
  UINT32 Polls = 0;
  do {
    MicroSecondDelay(kHandshakePollDelayUs);
    Status = ScanChainReadCricGpo(&Handshake);
    if (EFI_ERROR(Status)) {
      ReportAndAssert("%a: ScanChainReadCricGpo failed! Status = %r\n", Status, __LINE__);
      WaitFailed = TRUE;
      break;
    }
    if (Handshake == 0) {
      DEBUG((DEBUG_INFO, "%a: Kerrin FW cleared the GPO handshake.  Success!\n", "CricSend"));
      break;
    }
    ++Polls;
  } while (Polls < kHandshakePollLimit);

  if (Polls >= kHandshakePollLimit) {
    DEBUG((DEBUG_ERROR, "%a: Send CRIC timed-out!\n", "CricSend"));
    WaitFailed = TRUE;
  }

  if (WaitFailed) {
    InterfaceStatus.Byte0 |= CRIC_STATUS_FAILED;
    Status = WriteCricInterfaceStatus(&InterfaceStatus);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "%a: WriteCricInterfaceStatus failed! Status = %r\n", "CricSend", Status));
    }
    if (MessageType == CRIC_MESSAGE_TYPE_LOG) {
      (VOID) DisplayCricFailureMessage();
    }
  }

  // Once the GPO is up the message is handed over; a failed wait shows only in the flag and the notice.
  return EFI_SUCCESS;
}

}  // extern "C"
