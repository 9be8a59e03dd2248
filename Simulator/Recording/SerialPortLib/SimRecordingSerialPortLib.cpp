// SerialPortLib instance for host runs: the bytes go straight to the machine's serial capture.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/SerialPortLib.h>

#include "SimRecording.h"

extern "C" {

UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  SimRecordSerial(Buffer, NumberOfBytes);
  return NumberOfBytes;
}

}  // extern "C"
