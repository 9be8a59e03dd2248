// Calls every class function once, so the build links each one from the instances under test.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <PiPei.h>

#include <Library/DebugLib.h>
#include <Library/SerialPortLib.h>
#include <Library/TimerLib.h>

// The entry point runs three helpers in turn, one each for debug output, the serial port and the
// timer, and returns EFI_SUCCESS whatever the calls inside them return. The helpers share no
// state. VPrint is there because DebugVPrint takes a VA_LIST, which has to come from a function
// with variable arguments.
STATIC
VOID VPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;

  VA_START(Marker, Format);
  DebugVPrint(ErrorLevel, Format, Marker);
  VA_END(Marker);
}

STATIC
VOID UseDebugLib(VOID) {
  UINT8 Buffer[4];
  UINTN Arguments[1];

  // DebugBPrint takes its arguments from memory as a BASE_LIST, so the value for %d sits in a
  // UINTN slot.
  Arguments[0] = 1;
  DebugPrint(DEBUG_INFO, "%d\n", 1);
  DebugBPrint(DEBUG_INFO, "%d\n", (BASE_LIST)Arguments);
  if (DebugPrintEnabled() && DebugPrintLevelEnabled(DEBUG_INFO) && DebugCodeEnabled()) {
    VPrint(DEBUG_INFO, "%d\n", 2);
  }
  if (DebugAssertEnabled()) {
    DebugAssert(__FILE__, __LINE__, "ClassUserPei");
  }
  if (DebugClearMemoryEnabled()) {
    DebugClearMemory(Buffer, sizeof(Buffer));
  }
}

STATIC
VOID UseSerialPortLib(VOID) {
  UINT8 Byte;
  UINT32 Control;
  UINT64 BaudRate;
  UINT32 FifoDepth;
  UINT32 Timeout;
  EFI_PARITY_TYPE Parity;
  UINT8 DataBits;
  EFI_STOP_BITS_TYPE StopBits;

  Byte = 'x';
  // Zeros and the Default values ask SerialPortSetAttributes for the default line settings.
  BaudRate = 0;
  FifoDepth = 0;
  Timeout = 0;
  Parity = DefaultParity;
  DataBits = 0;
  StopBits = DefaultStopBits;
  SerialPortInitialize();
  SerialPortWrite(&Byte, 1);
  // Reads only when a byte is waiting.
  if (SerialPortPoll()) {
    SerialPortRead(&Byte, 1);
  }
  SerialPortGetControl(&Control);
  SerialPortSetControl(Control & (EFI_SERIAL_REQUEST_TO_SEND | EFI_SERIAL_DATA_TERMINAL_READY));
  SerialPortSetAttributes(&BaudRate, &FifoDepth, &Timeout, &Parity, &DataBits, &StopBits);
}

STATIC
VOID UseTimerLib(VOID) {
  UINT64 Start;
  UINT64 End;
  UINT64 Before;

  Before = GetPerformanceCounter();
  MicroSecondDelay(1);
  NanoSecondDelay(1);
  GetPerformanceCounterProperties(&Start, &End);
  // The measured span covers both delays and the properties call.
  GetTimeInNanoSecond(GetPerformanceCounter() - Before);
}

EFI_STATUS
EFIAPI
ClassUserPeiEntry(IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices) {
  UseDebugLib();
  UseSerialPortLib();
  UseTimerLib();
  return EFI_SUCCESS;
}
