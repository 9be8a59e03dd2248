// SerialPortLib instance for host runs: the bytes go straight to the machine's serial capture.
#include <Library/SerialPortLib.h>

#include "SimRecording.h"

LOGKEL_EXTERN_C_BEGIN

UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  SimRecordSerial(Buffer, NumberOfBytes);
  return NumberOfBytes;
}

LOGKEL_EXTERN_C_END
