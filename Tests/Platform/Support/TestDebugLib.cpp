// DebugLib for the platform layer's tests: messages formatted with the layer's own PrintLib and
// assertions recorded; an assertion always returns so the code behind it can be checked.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <LogKel/LineFeeds.h>

#include <cstring>

#include "FakePei.h"

namespace platform_test {

std::vector<DebugMessage> &DebugMessages() {
  static std::vector<DebugMessage> Messages;
  return Messages;
}

std::vector<DebugAssertion> &DebugAssertions() {
  static std::vector<DebugAssertion> Assertions;
  return Assertions;
}

void ClearDebugRecords() {
  DebugMessages().clear();
  DebugAssertions().clear();
}

}  // namespace platform_test

using platform_test::DebugAssertions;
using platform_test::DebugMessages;

VOID EFIAPI DebugPrint(UINTN ErrorLevel, CONST CHAR8 *Format, ...) {
  char Buffer[512];
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Length = MessageLineFeeds(Buffer, AsciiVSPrint(Buffer, sizeof(Buffer), Format, Marker));
  VA_END(Marker);
  DebugMessages().push_back({ErrorLevel, std::vector<char>(Buffer, Buffer + Length)});
}

VOID EFIAPI DebugAssert(CONST CHAR8 *FileName, UINTN LineNumber, CONST CHAR8 *Description) {
  DebugAssertions().push_back(
      {FileName, LineNumber, std::vector<char>(Description, Description + std::strlen(Description))});
}

BOOLEAN EFIAPI DebugAssertEnabled(VOID) { return TRUE; }
BOOLEAN EFIAPI DebugPrintEnabled(VOID) { return TRUE; }
BOOLEAN EFIAPI DebugPrintLevelEnabled(CONST UINTN ErrorLevel) { return ErrorLevel != 0; }
UINT32 EFIAPI GetDebugPrintErrorLevel(VOID) { return 0xFFFFFFFFu; }
