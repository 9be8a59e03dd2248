/** @file
  NVRAM access through the platform's NVRAM PPI. Every failure, and every call with an empty size or a
  NULL buffer, also leaves as a platform error event so listeners see it without the debug log.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/NvramServiceLib.h>
#include <Guid/PlatformErrorEvent.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/PeiServicesTablePointerLib.h>
#include <Ppi/NvramAccess.h>
}

namespace {

// The three wrappers share one course and differ only in these columns.
enum class NvramMember : UINT8 { Read, WriteRepeat };

struct NvramWrapper {
  EFI_STATUS_CODE_VALUE OwnEvent;
  NvramMember Member;
  CONST CHAR8 *FailureMessage;
};

constexpr NvramWrapper kQorReadNvram = {NVRAM_EVENT_READ_FAILED, NvramMember::Read, "QorReadNvram Failed, Status %r\n"};
constexpr NvramWrapper kQorWriteNvram = {NVRAM_EVENT_WRITE_FAILED, NvramMember::WriteRepeat,
                                         "QorWriteNvram Failed, Status %r\n"};
// The repeated write reports as a read, event and message alike; listeners already key on that code.
constexpr NvramWrapper kQorWriteRepeatNvram = {NVRAM_EVENT_READ_FAILED, NvramMember::WriteRepeat,
                                               "QorReadNvram Failed, Status %r\n"};

VOID SendNvramEvent(EFI_STATUS_CODE_VALUE Value) {
  // A lost event must not change the NVRAM operation's course or result.
  (VOID) ReportPlatformErrorEvent(PLATFORM_ERROR_EVENT_TYPE, Value, 0, 0, 0, 0);
}

// A wrapper's whole course but its failure message, whose format is left in *Message (NULL when none is due):
// AccessNvram writes it at once, a caller with a large buffer on the stack once that frame is gone.
EFI_STATUS AccessNvramQuietly(CONST NvramWrapper &Wrapper, UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer,
                              CONST CHAR8 **Message) {
  *Message = NULL;
  if ((Size == 0) || (Buffer == NULL)) {
    // Reported, not refused: the PPI decides what an empty request means.
    SendNvramEvent(Wrapper.OwnEvent);
    SendNvramEvent(PLATFORM_EVENT_INVALID_PARAMETER);
  }

  NVRAM_ACCESS_PPI *Nvram = NULL;
  EFI_STATUS Status = PeiServicesLocatePpi(&gNvramAccessPpiGuid, 0, NULL, reinterpret_cast<VOID **>(&Nvram));
  if (EFI_ERROR(Status) || (Nvram == NULL)) {
    SendNvramEvent(NVRAM_EVENT_SERVICE_NOT_FOUND);
    SendNvramEvent(Wrapper.OwnEvent);
    return EFI_NOT_READY;
  }

  if (Wrapper.Member == NvramMember::Read) {
    Status = Nvram->Read(Nvram, Offset, Size, Buffer);
  } else {
    Status = Nvram->WriteRepeat(Nvram, Offset, Size, Count, Buffer);
  }

  if (EFI_ERROR(Status)) {
    SendNvramEvent(Wrapper.OwnEvent);
    *Message = Wrapper.FailureMessage;
  }
  return Status;
}

EFI_STATUS AccessNvram(CONST NvramWrapper &Wrapper, UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer) {
  CONST CHAR8 *Message;
  EFI_STATUS Status = AccessNvramQuietly(Wrapper, Offset, Size, Count, Buffer, &Message);
  if (Message != NULL) {
    DEBUG((DEBUG_ERROR, Message, Status));
  }
  return Status;
}

// Status code types 1..3 map to bits 0..2 of the property mask.
constexpr BOOLEAN IsStatusCodeTypeEnabled(EFI_STATUS_CODE_TYPE Type, UINT8 PropertyMask) {
  const UINT32 CodeType = Type & EFI_STATUS_CODE_TYPE_MASK;
  if ((CodeType < EFI_PROGRESS_CODE) || (CodeType > EFI_DEBUG_CODE)) {
    return FALSE;
  }
  return ((PropertyMask >> (CodeType - 1)) & 1u) != 0;
}
static_assert(IsStatusCodeTypeEnabled(EFI_ERROR_CODE, 0x02) && !IsStatusCodeTypeEnabled(EFI_ERROR_CODE, 0x05),
              "error codes follow bit 1");
static_assert(!IsStatusCodeTypeEnabled(0, 0xFF) && !IsStatusCodeTypeEnabled(4, 0xFF), "only types 1 to 3 exist");

}  // namespace

extern "C" {

EFI_STATUS EFIAPI QorReadNvram(UINT32 Offset, UINT32 Size, VOID *Buffer) {
  return AccessNvram(kQorReadNvram, Offset, Size, 0, Buffer);
}

EFI_STATUS EFIAPI QorWriteNvram(UINT32 Offset, UINT32 Size, VOID *Buffer) {
  return AccessNvram(kQorWriteNvram, Offset, Size, 1, Buffer);
}

EFI_STATUS EFIAPI QorWriteNvramDeferMessage(UINT32 Offset, UINT32 Size, VOID *Buffer, CONST CHAR8 **FailureMessage) {
  return AccessNvramQuietly(kQorWriteNvram, Offset, Size, 1, Buffer, FailureMessage);
}

EFI_STATUS EFIAPI QorWriteRepeatNvram(UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer) {
  return AccessNvram(kQorWriteRepeatNvram, Offset, Size, Count, Buffer);
}

EFI_STATUS EFIAPI ReportPlatformErrorEvent(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT8 EventByte,
                                           UINT32 EventData1, UINT32 EventData2, UINT16 DataSize) {
  if (Value == 0) {
    return EFI_INVALID_PARAMETER;
  }

  PLATFORM_ERROR_EVENT_DATA Event;
  // The padding carries nothing; zeroing it keeps stack contents out of the event.
  ZeroMem(&Event, sizeof(Event));
  Event.DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  Event.DataHeader.Size = DataSize;
  Event.DataHeader.Type = gPlatformErrorEventGuid;
  Event.EventByte = EventByte;
  Event.EventData1 = EventData1;
  Event.EventData2 = EventData2;

  EFI_STATUS Status = ReportPlatformStatusCode(Type, Value, &Event.DataHeader);
  if (EFI_ERROR(Status)) {
    return EFI_ABORTED;
  }
  return Status;
}

EFI_STATUS EFIAPI ReportPlatformStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                           EFI_STATUS_CODE_DATA *Data) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServicesTablePointer();
  if (PeiServices == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (!IsStatusCodeTypeEnabled(Type, PcdGet8(PcdReportStatusCodePropertyMask))) {
    return EFI_UNSUPPORTED;
  }
  return (*PeiServices)->ReportStatusCode(PeiServices, Type, Value, 0, &gPlatformErrorEventGuid, Data);
}

}  // extern "C"
