// SerialPortLib class.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_SERIAL_PORT_LIB_H_
#define PLATFORM_LIBRARY_SERIAL_PORT_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
// Declares the serial output call, which takes a byte count and so needs no NUL terminator.
UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes);
#ifdef __cplusplus
}
#endif

#endif
