// The log that the firmware we play around the module writes on a debug console port (QEMU's debugcon),
// a byte per write: the boot program's on 0xE9, the OVMF companions' on 0x402. Lines are built from
// these calls; the harnesses read them back.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_KIT_DEBUG_LOG_H_
#define LOGKEL_KIT_DEBUG_LOG_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Uefi/UefiBaseType.h>
}

namespace kit {

void LogChar(UINT16 Port, CHAR8 Character);
void LogText(UINT16 Port, CONST CHAR8 *Text);
// PrintLib's conversions (%a for a string), at most kLogPrintMax characters a call; a line feed of the
// format stays one LF, as the harnesses split lines on it.
constexpr UINTN kLogPrintMax = 255;
void LogPrint(UINT16 Port, CONST CHAR8 *Format, ...);
void LogVPrint(UINT16 Port, CONST CHAR8 *Format, VA_LIST Marker);
// 8-4-4-4-12 hex digits, in upper or lower case.
void LogGuid(UINT16 Port, CONST EFI_GUID *Guid, BOOLEAN Upper);
// Size characters of Text (fewer at a NUL) kept on one line: LF, CR and the backslash as \n, \r and \\,
// other control and non-ASCII bytes as \xNN.
void LogEscaped(UINT16 Port, CONST CHAR8 *Text, UINTN Size);

}  // namespace kit

#endif
