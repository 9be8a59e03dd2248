// PrintLib: ASCII formatting with the firmware conversions (%a %s %c %d %u %x %X %p %g %r %%).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_PRINT_LIB_H_
#define PLATFORM_LIBRARY_PRINT_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
// Stores at most BufferSize - 1 characters and a NUL; returns the characters stored without the NUL.
UINTN EFIAPI AsciiVSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, VA_LIST Marker);
// The same over arguments laid out as a BASE_LIST, as a status code handler has them from a debug record.
UINTN EFIAPI AsciiBSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, BASE_LIST Marker);
UINTN EFIAPI AsciiSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, ...);
#ifdef __cplusplus
}
#endif

#endif
