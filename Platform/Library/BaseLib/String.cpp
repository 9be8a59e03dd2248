// ASCII string helpers; no length limit in this build.
#include <Library/BaseLib.h>

UINTN EFIAPI AsciiStrLen(CONST CHAR8 *String) {
  UINTN Length = 0;
  while (String[Length] != '\0') {
    Length++;
  }
  return Length;
}

UINTN EFIAPI AsciiStrSize(CONST CHAR8 *String) { return AsciiStrLen(String) + 1; }

CHAR8 *EFIAPI AsciiStrCpy(CHAR8 *Destination, CONST CHAR8 *Source) {
  UINTN Index = 0;
  do {
    Destination[Index] = Source[Index];
  } while (Source[Index++] != '\0');
  return Destination;
}
