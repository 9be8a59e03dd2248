// EFI_STATUS texts as PrintLib's %r shows them. The firmware needs only the texts, so they are one
// packed string indexed by the status code: no pointer table and no symbol names in the image. The
// "EFI_..." symbols that host tools print and parse are in StatusSymbols.h.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_STATUS_NAMES_H_
#define PLATFORM_LIBRARY_STATUS_NAMES_H_

#include <Uefi/UefiBaseType.h>

// Success, then the warnings 1 to 5, then the errors 1 to 33, each text ended by its NUL: the table of
// EDK II 2022.11's BasePrintLib, so the simulator's log reads as a firmware listener prints it. Other
// codes show in hex.
inline constexpr CHAR8 gEfiStatusTexts[] =
    "Success\0"
    "Warning Unknown Glyph\0Warning Delete Failure\0Warning Write Failure\0Warning Buffer Too Small\0"
    "Warning Stale Data\0"
    "Load Error\0Invalid Parameter\0Unsupported\0Bad Buffer Size\0Buffer Too Small\0Not Ready\0"
    "Device Error\0Write Protected\0Out of Resources\0Volume Corrupt\0Volume Full\0No Media\0"
    "Media changed\0Not Found\0Access Denied\0No Response\0No mapping\0Time out\0Not started\0"
    "Already started\0Aborted\0ICMP Error\0TFTP Error\0Protocol Error\0Incompatible Version\0"
    "Security Violation\0CRC Error\0End of Media\0Reserved (29)\0Reserved (30)\0End of File\0"
    "Invalid Language\0Compromised Data";

constexpr UINTN kEfiStatusLastWarning = 5;
constexpr UINTN kEfiStatusLastError = 33;

// Where the text of Status starts in gEfiStatusTexts; -1 where %r shows the value in hex (PI's own codes
// among them). Offsets rather than pointers, so the checks below are constant expressions for every
// compiler and sanitizer.
constexpr INTN EfiStatusTextOffset(EFI_STATUS Status) {
  UINTN Index = Status;
  if ((Status & MAX_BIT) != 0) {
    CONST UINTN Code = Status & ~MAX_BIT;
    if (Code == 0 || Code > kEfiStatusLastError) {
      return -1;
    }
    Index = kEfiStatusLastWarning + Code;
  } else if (Status > kEfiStatusLastWarning) {
    return -1;
  }
  UINTN Offset = 0;
  for (; Index > 0; Index--) {
    while (gEfiStatusTexts[Offset++] != '\0') {
    }
  }
  return gEfiStatusTexts[Offset] != '\0' ? (INTN)Offset : -1;
}

// "Not Ready" for EFI_NOT_READY; NULL where %r shows the value in hex.
inline CONST CHAR8 *EfiStatusText(EFI_STATUS Status) {
  CONST INTN Offset = EfiStatusTextOffset(Status);
  return Offset >= 0 ? gEfiStatusTexts + Offset : NULL;
}

// The packed string must hold exactly one text per code, or every later status would show its neighbour's.
constexpr UINTN EfiStatusTextCount() {
  UINTN Count = 1;
  for (UINTN Index = 0; Index + 1 < sizeof(gEfiStatusTexts); Index++) {
    Count += gEfiStatusTexts[Index] == '\0' ? 1 : 0;
  }
  return Count;
}
static_assert(EfiStatusTextCount() == 1 + kEfiStatusLastWarning + kEfiStatusLastError, "one text per code");

constexpr bool EfiStatusTextIs(EFI_STATUS Status, CONST CHAR8 *Expected) {
  CONST INTN Offset = EfiStatusTextOffset(Status);
  if (Offset < 0) {
    return false;
  }
  for (UINTN Index = 0;; Index++) {
    if (gEfiStatusTexts[Offset + Index] != Expected[Index]) {
      return false;
    }
    if (Expected[Index] == '\0') {
      return true;
    }
  }
}
static_assert(EfiStatusTextIs(EFI_SUCCESS, "Success"), "first text");
static_assert(EfiStatusTextIs(EFI_WARN_STALE_DATA, "Warning Stale Data"), "last warning");
static_assert(EfiStatusTextIs(EFI_LOAD_ERROR, "Load Error"), "first error");
static_assert(EfiStatusTextIs(EFI_TIMEOUT, "Time out"), "as EDK II spells it");
static_assert(EfiStatusTextIs(ENCODE_ERROR(29), "Reserved (29)"), "unassigned codes have texts");
static_assert(EfiStatusTextIs(EFI_COMPROMISED_DATA, "Compromised Data"), "last error");
static_assert(EfiStatusTextOffset(ENCODE_ERROR(34)) < 0 && EfiStatusTextOffset(ENCODE_WARNING(6)) < 0 &&
                  EfiStatusTextOffset(ENCODE_ERROR(0)) < 0 && EfiStatusTextOffset(EFI_NOT_AVAILABLE_YET) < 0,
              "unnamed codes show in hex");

#endif
