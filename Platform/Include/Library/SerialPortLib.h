// SerialPortLib class.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_SERIAL_PORT_LIB_H_
#define PLATFORM_LIBRARY_SERIAL_PORT_LIB_H_

#include <Protocol/SerialIo.h>
#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
RETURN_STATUS EFIAPI SerialPortInitialize(VOID);
UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes);
UINTN EFIAPI SerialPortRead(UINT8 *Buffer, UINTN NumberOfBytes);
BOOLEAN EFIAPI SerialPortPoll(VOID);
RETURN_STATUS EFIAPI SerialPortSetControl(UINT32 Control);
RETURN_STATUS EFIAPI SerialPortGetControl(UINT32 *Control);
RETURN_STATUS EFIAPI SerialPortSetAttributes(UINT64 *BaudRate, UINT32 *ReceiveFifoDepth, UINT32 *Timeout,
                                             EFI_PARITY_TYPE *Parity, UINT8 *DataBits, EFI_STOP_BITS_TYPE *StopBits);
#ifdef __cplusplus
}
#endif

#endif
