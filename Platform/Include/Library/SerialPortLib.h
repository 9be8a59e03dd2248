// SerialPortLib class.
#ifndef PLATFORM_LIBRARY_SERIAL_PORT_LIB_H_
#define PLATFORM_LIBRARY_SERIAL_PORT_LIB_H_

#include <Uefi/UefiBaseType.h>

LOGKEL_EXTERN_C_BEGIN
UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes);
LOGKEL_EXTERN_C_END

#endif
