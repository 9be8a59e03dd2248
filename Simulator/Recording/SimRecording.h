// What the recording DebugLib and SerialPortLib instances hand to the simulated machine. Plain C
// linkage and firmware types, so the instances build with the firmware's freestanding flags.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_RECORDING_SIM_RECORDING_H_
#define SIMULATOR_RECORDING_SIM_RECORDING_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif
UINT32 EFIAPI SimRecordingPrintMask(VOID);
UINT32 EFIAPI SimRecordingAssertAction(VOID);
VOID EFIAPI SimRecordDebugMessage(UINT32 Level, CONST CHAR8 *Text);
VOID EFIAPI SimRecordAssertion(CONST CHAR8 *File, UINT32 Line, CONST CHAR8 *Expression);
VOID EFIAPI SimRecordSerial(CONST UINT8 *Bytes, UINTN Count);
#ifdef __cplusplus
}
#endif

#endif
