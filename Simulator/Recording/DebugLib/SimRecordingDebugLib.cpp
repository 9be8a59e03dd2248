// DebugLib instance for host runs: formats with the platform's PrintLib and hands messages and
// assertions to the machine, which keeps them where a later status-code decoder puts them too.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <LogKel/LineFeeds.h>

#include "SimRecording.h"

namespace {
constexpr UINTN kMaxMessage = 0x100;  // as the firmware's own debug buffer
constexpr UINT32 kActionContinue = 0;
constexpr UINT32 kActionBreakpoint = 2;
}  // namespace

extern "C" {

VOID EFIAPI DebugVPrint(UINTN ErrorLevel, CONST CHAR8 *Format, VA_LIST Marker) {
  if ((ErrorLevel & SimRecordingPrintMask()) == 0 || Format == NULL) {
    return;
  }
  CHAR8 Buffer[kMaxMessage];
  MessageLineFeeds(Buffer, AsciiVSPrint(Buffer, sizeof(Buffer), Format, Marker));
  SimRecordDebugMessage(ErrorLevel, Buffer);
}

VOID EFIAPI DebugPrint(UINTN ErrorLevel, CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  DebugVPrint(ErrorLevel, Format, Marker);
  VA_END(Marker);
}

VOID EFIAPI DebugAssert(CONST CHAR8 *FileName, UINTN LineNumber, CONST CHAR8 *Description) {
  SimRecordAssertion(FileName, LineNumber, Description);
  UINT32 Action = SimRecordingAssertAction();
  if (Action == kActionContinue) {
    return;
  }
  if (Action == kActionBreakpoint) {
    CpuBreakpoint();
    return;
  }
  CpuDeadLoop();
}

BOOLEAN EFIAPI DebugAssertEnabled(VOID) { return TRUE; }

BOOLEAN EFIAPI DebugPrintEnabled(VOID) { return TRUE; }

BOOLEAN EFIAPI DebugCodeEnabled(VOID) { return FALSE; }

BOOLEAN EFIAPI DebugPrintLevelEnabled(CONST UINTN ErrorLevel) { return (ErrorLevel & SimRecordingPrintMask()) != 0; }

UINT32 EFIAPI GetDebugPrintErrorLevel(VOID) { return SimRecordingPrintMask(); }

}  // extern "C"
