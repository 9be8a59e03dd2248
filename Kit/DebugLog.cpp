// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "DebugLog.h"

// EDK II's headers have no C++ guards. Our own PrintLib helper, from the package root: EDK II's build
// has Platform/Include on no include path.
extern "C" {
#include <Library/PrintLib.h>
#include <Platform/Include/LogKel/LineFeeds.h>
}

#include "PortIo.h"

namespace kit {

void LogChar(UINT16 Port, CHAR8 Character) { Out8(Port, static_cast<UINT8>(Character)); }

void LogText(UINT16 Port, CONST CHAR8 *Text) {
  for (; Text != nullptr && *Text != '\0'; Text++) {
    LogChar(Port, *Text);
  }
}

void LogVPrint(UINT16 Port, CONST CHAR8 *Format, VA_LIST Marker) {
  CHAR8 Line[kLogPrintMax + 1];
  CONST UINTN Length = MessageLineFeeds(Line, AsciiVSPrint(Line, sizeof(Line), Format, Marker));
  for (UINTN Index = 0; Index < Length; Index++) {
    LogChar(Port, Line[Index]);
  }
}

void LogPrint(UINT16 Port, CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  LogVPrint(Port, Format, Marker);
  VA_END(Marker);
}

void LogGuid(UINT16 Port, CONST EFI_GUID *Guid, BOOLEAN Upper) {
  CONST UINT8 *D = Guid->Data4;
  LogPrint(Port,
           Upper ? "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                 : "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
           Guid->Data1, Guid->Data2, Guid->Data3, D[0], D[1], D[2], D[3], D[4], D[5], D[6], D[7]);
}

void LogEscaped(UINT16 Port, CONST CHAR8 *Text, UINTN Size) {
  for (UINTN Index = 0; Text != nullptr && Index < Size && Text[Index] != '\0'; Index++) {
    CONST UINT8 C = static_cast<UINT8>(Text[Index]);
    if (C == '\n') {
      LogText(Port, "\\n");
    } else if (C == '\r') {
      LogText(Port, "\\r");
    } else if (C == '\\') {
      LogText(Port, "\\\\");
    } else if (C < 0x20 || C >= 0x7F) {
      LogPrint(Port, "\\x%02X", C);
    } else {
      LogChar(Port, static_cast<CHAR8>(C));
    }
  }
}

}  // namespace kit
