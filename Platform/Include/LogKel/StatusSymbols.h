// The "EFI_..." symbol of every named status, for host tools that print statuses and parse them from
// scenario files. Host only: the firmware image carries the %r texts alone (StatusNames.h).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_STATUS_SYMBOLS_H_
#define PLATFORM_LIBRARY_STATUS_SYMBOLS_H_

#if !__STDC_HOSTED__
#error "status symbols are for host tools; firmware code uses StatusNames.h"
#endif

#include <LogKel/StatusNames.h>

struct EFI_STATUS_NAME {
  EFI_STATUS Status;
  CONST CHAR8 *Symbol;  // "EFI_NOT_READY"
};

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define LOGKEL_STATUS_NAME(Name) {Name, #Name}
// clang-format on
inline constexpr EFI_STATUS_NAME gEfiStatusNames[] = {
    LOGKEL_STATUS_NAME(EFI_SUCCESS),
    LOGKEL_STATUS_NAME(EFI_WARN_UNKNOWN_GLYPH),
    LOGKEL_STATUS_NAME(EFI_WARN_DELETE_FAILURE),
    LOGKEL_STATUS_NAME(EFI_WARN_WRITE_FAILURE),
    LOGKEL_STATUS_NAME(EFI_WARN_BUFFER_TOO_SMALL),
    LOGKEL_STATUS_NAME(EFI_WARN_STALE_DATA),
    LOGKEL_STATUS_NAME(EFI_WARN_FILE_SYSTEM),
    LOGKEL_STATUS_NAME(EFI_LOAD_ERROR),
    LOGKEL_STATUS_NAME(EFI_INVALID_PARAMETER),
    LOGKEL_STATUS_NAME(EFI_UNSUPPORTED),
    LOGKEL_STATUS_NAME(EFI_BAD_BUFFER_SIZE),
    LOGKEL_STATUS_NAME(EFI_BUFFER_TOO_SMALL),
    LOGKEL_STATUS_NAME(EFI_NOT_READY),
    LOGKEL_STATUS_NAME(EFI_DEVICE_ERROR),
    LOGKEL_STATUS_NAME(EFI_WRITE_PROTECTED),
    LOGKEL_STATUS_NAME(EFI_OUT_OF_RESOURCES),
    LOGKEL_STATUS_NAME(EFI_VOLUME_CORRUPTED),
    LOGKEL_STATUS_NAME(EFI_VOLUME_FULL),
    LOGKEL_STATUS_NAME(EFI_NO_MEDIA),
    LOGKEL_STATUS_NAME(EFI_MEDIA_CHANGED),
    LOGKEL_STATUS_NAME(EFI_NOT_FOUND),
    LOGKEL_STATUS_NAME(EFI_ACCESS_DENIED),
    LOGKEL_STATUS_NAME(EFI_NO_RESPONSE),
    LOGKEL_STATUS_NAME(EFI_NO_MAPPING),
    LOGKEL_STATUS_NAME(EFI_TIMEOUT),
    LOGKEL_STATUS_NAME(EFI_NOT_STARTED),
    LOGKEL_STATUS_NAME(EFI_ALREADY_STARTED),
    LOGKEL_STATUS_NAME(EFI_ABORTED),
    LOGKEL_STATUS_NAME(EFI_ICMP_ERROR),
    LOGKEL_STATUS_NAME(EFI_TFTP_ERROR),
    LOGKEL_STATUS_NAME(EFI_PROTOCOL_ERROR),
    LOGKEL_STATUS_NAME(EFI_INCOMPATIBLE_VERSION),
    LOGKEL_STATUS_NAME(EFI_SECURITY_VIOLATION),
    LOGKEL_STATUS_NAME(EFI_CRC_ERROR),
    LOGKEL_STATUS_NAME(EFI_END_OF_MEDIA),
    LOGKEL_STATUS_NAME(EFI_END_OF_FILE),
    LOGKEL_STATUS_NAME(EFI_INVALID_LANGUAGE),
    LOGKEL_STATUS_NAME(EFI_COMPROMISED_DATA),
    LOGKEL_STATUS_NAME(EFI_HTTP_ERROR),
    LOGKEL_STATUS_NAME(EFI_REQUEST_UNLOAD_IMAGE),
    LOGKEL_STATUS_NAME(EFI_NOT_AVAILABLE_YET),
};
#undef LOGKEL_STATUS_NAME

// "EFI_NOT_READY" for EFI_NOT_READY; NULL for a value the table does not name.
inline CONST CHAR8 *EfiStatusSymbol(EFI_STATUS Status) {
  for (CONST EFI_STATUS_NAME &Entry : gEfiStatusNames) {
    if (Entry.Status == Status) {
      return Entry.Symbol;
    }
  }
  return NULL;
}

// Parses an EFI_ symbol ("EFI_DEVICE_ERROR"); FALSE and *Status untouched when it names none.
inline BOOLEAN EfiStatusFromSymbol(CONST CHAR8 *Symbol, EFI_STATUS *Status) {
  if (Symbol == NULL) {
    return FALSE;
  }
  for (CONST EFI_STATUS_NAME &Entry : gEfiStatusNames) {
    UINTN Index = 0;
    while (Entry.Symbol[Index] != '\0' && Entry.Symbol[Index] == Symbol[Index]) {
      Index++;
    }
    if (Entry.Symbol[Index] == '\0' && Symbol[Index] == '\0') {
      *Status = Entry.Status;
      return TRUE;
    }
  }
  return FALSE;
}

// Each value once, so a lookup by value and by symbol agree; and every symbol of a code that %r names
// by text, except those %r shows in hex: PI's own two and the codes newer than EDK II's table.
constexpr BOOLEAN EfiStatusSymbolsAreConsistent() {
  for (UINTN I = 0; I < ARRAY_SIZE(gEfiStatusNames); I++) {
    for (UINTN J = I + 1; J < ARRAY_SIZE(gEfiStatusNames); J++) {
      if (gEfiStatusNames[I].Status == gEfiStatusNames[J].Status) {
        return FALSE;
      }
    }
    CONST EFI_STATUS Status = gEfiStatusNames[I].Status;
    CONST BOOLEAN InHex = Status == EFI_REQUEST_UNLOAD_IMAGE || Status == EFI_NOT_AVAILABLE_YET ||
                          Status == EFI_WARN_FILE_SYSTEM || Status == EFI_HTTP_ERROR;
    if ((EfiStatusTextOffset(Status) < 0) != InHex) {
      return FALSE;
    }
  }
  return TRUE;
}
static_assert(EfiStatusSymbolsAreConsistent(), "a status named twice, or a symbol without its text");
// The two reserved codes have texts but no symbols; four symbols have no text.
static_assert(ARRAY_SIZE(gEfiStatusNames) == 1 + kEfiStatusLastWarning + kEfiStatusLastError - 2 + 4,
              "every code with a text has its symbol");

#endif
