// The status code listener: debug records, assertion records and error events as log lines, the
// records expanded by the kit's expander.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

#include <Kit/DebugExpander.h>
#include <Kit/DebugLog.h>

namespace boot {
namespace {

// A message's text; the listener runs on the module's stack, so the buffer stays small.
constexpr UINT32 kMaxMessageText = 256;

}  // namespace

EFI_STATUS EFIAPI ListenStatusCode(const EFI_PEI_SERVICES **, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                   UINT32 Instance, const EFI_GUID *CallerId, const EFI_STATUS_CODE_DATA *Data) {
  // How deep the module's stack is when it reaches the Foundation, for the harness's stack figures.
  Log("listener esp 0x%08x\n", reinterpret_cast<UINT32>(__builtin_frame_address(0)) + 8);
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(Data);
  const UINTN available = Data ? Data->HeaderSize + Data->Size : 0;
  kit::DebugMessage message;
  kit::DebugAssertion assertion;
  if (kit::ExtractDebugMessage(Type, bytes, available, &message)) {
    char text[kMaxMessageText];
    const UINTN length = kit::ExpandDebugMessage(message, text, sizeof(text), nullptr);
    Log("status debug level 0x%08x size %u message \"", message.ErrorLevel, Data->Size);
    kit::LogEscaped(kDebugPort, text, length);
    Log("\"\n");
  } else if (kit::ExtractDebugAssertion(Type, Value, bytes, available, &assertion)) {
    Log("status assert type 0x%08x size %u line %u file \"", Type, Data->Size, assertion.Line);
    kit::LogEscaped(kDebugPort, assertion.File, assertion.FileSize);
    Log("\" expression \"");
    kit::LogEscaped(kDebugPort, assertion.Expression, assertion.ExpressionSize);
    Log("\"\n");
  } else {
    Log("status code type 0x%08x value 0x%08x instance %u caller ", Type, Value, Instance);
    if (CallerId) LogGuid(CallerId);
    if (Data) Log(" header %u size %u", Data->HeaderSize, Data->Size);
    Log("\n");
  }
  if (CallerId && (Type & EFI_STATUS_CODE_TYPE_MASK) != EFI_ERROR_CODE) {
    Log("status caller ");
    LogGuid(CallerId);
    Log("\n");
  }
  return EFI_SUCCESS;
}

}  // namespace boot
