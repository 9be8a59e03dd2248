// A status code listener on the firmware's router: the module's debug messages, assertions and error
// events written to the debug port, one line each, the records expanded by the kit's expander. The packaged
// firmware's own handler keeps no extended data, so without this nothing of the records would be visible there.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Kit/DebugExpander.h>

#include "PlatformState.h"

namespace ovmf {

namespace {

typedef EFI_STATUS(EFIAPI *RSC_HANDLER_CALLBACK)(CONST EFI_PEI_SERVICES **PeiServices, EFI_STATUS_CODE_TYPE Type,
                                                 EFI_STATUS_CODE_VALUE Value, UINT32 Instance, CONST EFI_GUID *CallerId,
                                                 CONST EFI_STATUS_CODE_DATA *Data);
struct RSC_HANDLER_PPI {
  EFI_STATUS(EFIAPI *Register)(RSC_HANDLER_CALLBACK Callback);
  EFI_STATUS(EFIAPI *Unregister)(RSC_HANDLER_CALLBACK Callback);
};

// A message's text; the listener runs on the reporting module's stack, so the buffer stays small.
constexpr UINT32 kMaxMessageText = 256;

// The PEI core's progress code as it starts a PEIM; its extended data is the PEIM's file handle.
constexpr EFI_STATUS_CODE_VALUE kPeimStartCode = 0x03020002;  // EFI_SOFTWARE_PEI_CORE | EFI_SW_PC_INIT_BEGIN

BOOLEAN IsOurs(CONST EFI_GUID *CallerId) {
  return CallerId != nullptr && (SameGuid(CallerId, &kModuleFileGuid) || SameGuid(CallerId, &kPlatformErrorEventGuid));
}

EFI_STATUS EFIAPI Listener(CONST EFI_PEI_SERVICES **, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                           UINT32 Instance, CONST EFI_GUID *CallerId, CONST EFI_STATUS_CODE_DATA *Data) {
  CONST UINT8 *Record = Data != nullptr ? reinterpret_cast<CONST UINT8 *>(Data) + Data->HeaderSize : nullptr;
  UINT32 Size = Data != nullptr ? Data->Size : 0;
  // Which PEIMs start after this listener, in order: the run checks the dispatch order with it.
  if ((Type & EFI_STATUS_CODE_TYPE_MASK) == EFI_PROGRESS_CODE && Value == kPeimStartCode && Record != nullptr &&
      Size >= sizeof(UINTN)) {
    UINTN Handle = 0;
    Copy(&Handle, Record, sizeof(Handle));
    if (Handle != 0) {
      Put("PEIM started ");
      PutGuid(reinterpret_cast<CONST EFI_GUID *>(Handle));  // the FFS file header opens with the file name
      PutChar('\n');
    }
    return EFI_SUCCESS;
  }
  if (!IsOurs(CallerId)) return EFI_SUCCESS;
  CONST UINTN Available = Data != nullptr ? Data->HeaderSize + Data->Size : 0;
  kit::DebugMessage Message;
  kit::DebugAssertion Assertion;
  if (kit::ExtractDebugMessage(Type, reinterpret_cast<CONST UINT8 *>(Data), Available, &Message)) {
    CHAR8 Text[kMaxMessageText];
    CONST UINTN Length = kit::ExpandDebugMessage(Message, Text, sizeof(Text), nullptr);
    Put("DEBUG ");
    PutHex(Message.ErrorLevel, 8);
    PutChar(' ');
    kit::LogEscaped(kDebugPort, Text, Length);
    PutChar('\n');
    return EFI_SUCCESS;
  }
  if (kit::ExtractDebugAssertion(Type, Value, reinterpret_cast<CONST UINT8 *>(Data), Available, &Assertion)) {
    Put("ASSERT ");
    kit::LogEscaped(kDebugPort, Assertion.File, Assertion.FileSize);
    PutChar('(');
    PutDec(Assertion.Line);
    Put("): ");
    kit::LogEscaped(kDebugPort, Assertion.Expression, Assertion.ExpressionSize);
    PutChar('\n');
    return EFI_SUCCESS;
  }
  Put("STATUS type=");
  PutHex(Type, 8);
  Put(" value=");
  PutHex(Value, 8);
  Put(" instance=");
  PutDec(Instance);
  Put(" caller=");
  PutGuid(CallerId);
  if (Data != nullptr) {
    Put(" data-type=");
    PutGuid(&Data->Type);
    Put(" header-size=");
    PutDec(Data->HeaderSize);
    Put(" size=");
    PutDec(Data->Size);
  }
  PutChar('\n');
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI RegisterStatusListener(EFI_PEI_SERVICES **, EFI_PEI_NOTIFY_DESCRIPTOR *, VOID *Ppi) {
  EFI_STATUS Status = static_cast<RSC_HANDLER_PPI *>(Ppi)->Register(Listener);
  Put("LOGKEL status listener registered, status 0x");
  PutHex(Status, 8);
  PutChar('\n');
  return Status;
}

}  // namespace ovmf
