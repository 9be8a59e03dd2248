// PrintLib: ASCII formatting with the firmware conversions (%a %s %c %d %u %x %X %p %g %r %%).
#ifndef PLATFORM_LIBRARY_PRINT_LIB_H_
#define PLATFORM_LIBRARY_PRINT_LIB_H_

#include <Uefi/UefiBaseType.h>

LOGKEL_EXTERN_C_BEGIN
// Stores at most BufferSize - 1 characters and a NUL; returns the characters stored without the NUL.
UINTN EFIAPI AsciiVSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, VA_LIST Marker);
UINTN EFIAPI AsciiSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString, ...);
LOGKEL_EXTERN_C_END

#endif
