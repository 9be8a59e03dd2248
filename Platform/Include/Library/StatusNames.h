// EFI_STATUS names: the text PrintLib's %r shows and the EFI_ symbol, shared by the firmware and the
// host tools (which print statuses and parse them from scenario files). Header-only and constexpr so
// the firmware gets a read-only table and host code needs no extra library.
#ifndef PLATFORM_LIBRARY_STATUS_NAMES_H_
#define PLATFORM_LIBRARY_STATUS_NAMES_H_

#include <Uefi/UefiBaseType.h>

struct EFI_STATUS_NAME {
  EFI_STATUS Status;
  CONST CHAR8 *Symbol;  // "EFI_NOT_READY"
  CONST CHAR8 *Text;    // "Not Ready"; NULL where %r shows the value in hex
};

inline constexpr EFI_STATUS_NAME gEfiStatusNames[] = {
    {EFI_SUCCESS, "EFI_SUCCESS", "Success"},
    {EFI_WARN_UNKNOWN_GLYPH, "EFI_WARN_UNKNOWN_GLYPH", "Warning Unknown Glyph"},
    {EFI_WARN_DELETE_FAILURE, "EFI_WARN_DELETE_FAILURE", "Warning Delete Failure"},
    {EFI_WARN_WRITE_FAILURE, "EFI_WARN_WRITE_FAILURE", "Warning Write Failure"},
    {EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL", "Warning Buffer Too Small"},
    {EFI_WARN_STALE_DATA, "EFI_WARN_STALE_DATA", "Warning Stale Data"},
    {EFI_WARN_FILE_SYSTEM, "EFI_WARN_FILE_SYSTEM", "Warning File System"},
    {EFI_WARN_RESET_REQUIRED, "EFI_WARN_RESET_REQUIRED", "Warning Reset Required"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR", "Load Error"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER", "Invalid Parameter"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED", "Unsupported"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE", "Bad Buffer Size"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL", "Buffer Too Small"},
    {EFI_NOT_READY, "EFI_NOT_READY", "Not Ready"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR", "Device Error"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED", "Write Protected"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES", "Out of Resources"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED", "Volume Corrupt"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL", "Volume Full"},
    {EFI_NO_MEDIA, "EFI_NO_MEDIA", "No Media"},
    {EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED", "Media changed"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND", "Not Found"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED", "Access Denied"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE", "No Response"},
    {EFI_NO_MAPPING, "EFI_NO_MAPPING", "No mapping"},
    {EFI_TIMEOUT, "EFI_TIMEOUT", "Timeout"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED", "Not started"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED", "Already started"},
    {EFI_ABORTED, "EFI_ABORTED", "Aborted"},
    {EFI_ICMP_ERROR, "EFI_ICMP_ERROR", "ICMP Error"},
    {EFI_TFTP_ERROR, "EFI_TFTP_ERROR", "TFTP Error"},
    {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR", "Protocol Error"},
    {EFI_INCOMPATIBLE_VERSION, "EFI_INCOMPATIBLE_VERSION", "Incompatible Version"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION", "Security Violation"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR", "CRC Error"},
    {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA", "End of Media"},
    {EFI_END_OF_FILE, "EFI_END_OF_FILE", "End of File"},
    {EFI_INVALID_LANGUAGE, "EFI_INVALID_LANGUAGE", "Invalid Language"},
    {EFI_COMPROMISED_DATA, "EFI_COMPROMISED_DATA", "Compromised Data"},
    {EFI_IP_ADDRESS_CONFLICT, "EFI_IP_ADDRESS_CONFLICT", "IP Address Conflict"},
    {EFI_HTTP_ERROR, "EFI_HTTP_ERROR", "HTTP Error"},
    // PI's own codes have no text in the firmware's print library: %r shows them in hex.
    {EFI_REQUEST_UNLOAD_IMAGE, "EFI_REQUEST_UNLOAD_IMAGE", NULL},
    {EFI_NOT_AVAILABLE_YET, "EFI_NOT_AVAILABLE_YET", NULL},
};

// The table entry for Status, or NULL for a value it does not name.
constexpr CONST EFI_STATUS_NAME *FindEfiStatusName(EFI_STATUS Status) {
  for (CONST EFI_STATUS_NAME &Entry : gEfiStatusNames) {
    if (Entry.Status == Status) {
      return &Entry;
    }
  }
  return NULL;
}

// "Not Ready" for EFI_NOT_READY; NULL where %r shows the value in hex.
constexpr CONST CHAR8 *EfiStatusText(EFI_STATUS Status) {
  CONST EFI_STATUS_NAME *Entry = FindEfiStatusName(Status);
  return Entry != NULL ? Entry->Text : NULL;
}

// "EFI_NOT_READY" for EFI_NOT_READY; NULL for a value the table does not name.
constexpr CONST CHAR8 *EfiStatusSymbol(EFI_STATUS Status) {
  CONST EFI_STATUS_NAME *Entry = FindEfiStatusName(Status);
  return Entry != NULL ? Entry->Symbol : NULL;
}

// Parses an EFI_ symbol ("EFI_DEVICE_ERROR"); FALSE and *Status untouched when it names none.
constexpr BOOLEAN EfiStatusFromSymbol(CONST CHAR8 *Symbol, EFI_STATUS *Status) {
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

// Each value once, so a lookup by value and by symbol agree.
constexpr BOOLEAN EfiStatusNamesAreUnique() {
  for (UINTN I = 0; I < ARRAY_SIZE(gEfiStatusNames); I++) {
    for (UINTN J = I + 1; J < ARRAY_SIZE(gEfiStatusNames); J++) {
      if (gEfiStatusNames[I].Status == gEfiStatusNames[J].Status) {
        return FALSE;
      }
    }
  }
  return TRUE;
}
static_assert(EfiStatusNamesAreUnique(), "a status value named twice");

#endif
