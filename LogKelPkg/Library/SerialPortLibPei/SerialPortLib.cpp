/** @file
  Write-only output to a 16550 UART that other firmware has set up; an NVRAM byte picks the port.
  No state: the selector is read at the start of a write and again for every register access.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/SerialPortLib.h>
#include <Library/BaseLib.h>
#include <Library/BrnNvMmioLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
}

namespace {

enum UART_BASE_NUM : UINT8 { UartDisabled = 0, UartCom1 = 1, UartCom2 = 2, MaxUartBaseDefs = 3 };

// The selector's place in NVRAM and the two UARTs' bases are the board's.
constexpr UINT16 kUartSelector = FixedPcdGet16(PcdNvramUartSelectorOffset);
constexpr UINT16 kCom1Base = FixedPcdGet16(PcdUartCom1Base);
constexpr UINT16 kCom2Base = FixedPcdGet16(PcdUartCom2Base);

constexpr UINTN kTransmitHolding = 0;
constexpr UINTN kLineStatus = 5;
constexpr UINTN kModemStatus = 6;
constexpr UINT8 kLineStatusTransmitterEmpty = 0x40;
constexpr UINT8 kModemStatusCts = 0x10;
constexpr UINT8 kModemStatusDsr = 0x20;

constexpr UINTN BurstSize(UINT8 FifoControl) {
  return (FifoControl & BIT0) == 0 ? 1 : ((FifoControl & BIT5) != 0 ? 64 : 16);
}
static_assert(BurstSize(0x07) == 16 && BurstSize(0x27) == 64 && BurstSize(0x06) == 1, "burst sizes");

}  // namespace

extern "C" {
UINT16 EFIAPI GetUartBaseAddress(UINT8 UartBaseNum);
UINT8 EFIAPI ReadUartRegister(UINTN Offset);
UINT8 EFIAPI WriteUartRegister(UINTN Offset, UINT8 Value);
}  // extern "C"

UINT16 EFIAPI GetUartBaseAddress(UINT8 UartBaseNum) {
  if (UartBaseNum == UartCom2) {
    return kCom2Base;
  }
  ASSERT(UartBaseNum != UartDisabled);
  ASSERT(UartBaseNum < MaxUartBaseDefs);
  return kCom1Base;
}

UINT8 EFIAPI ReadUartRegister(UINTN Offset) {
  CONST UINT16 Base = GetUartBaseAddress(NvMmioRead8(kUartSelector));
  return IoRead8((UINT16)(Base + Offset));
}

UINT8 EFIAPI WriteUartRegister(UINTN Offset, UINT8 Value) {
  CONST UINT16 Base = GetUartBaseAddress(NvMmioRead8(kUartSelector));
  IoWrite8((UINT16)(Base + Offset), Value);
  return Value;
}

UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  CONST UINT8 UartBaseNum = NvMmioRead8(kUartSelector);
  if (UartBaseNum == UartDisabled) {
    return NumberOfBytes;
  }
  if (UartBaseNum >= MaxUartBaseDefs) {
    ASSERT(UartBaseNum < MaxUartBaseDefs);
    return NumberOfBytes;
  }
  // A library reads its fixed settings from the module, which may set them in its own scope.
  CONST UINTN BurstBytes = BurstSize(PcdGet8(PcdSerialFifoControl));
  if (NumberOfBytes == 0) {
    return 0;
  }

  UINT8 *Next = Buffer;
  UINTN Remaining = NumberOfBytes;
  while (Remaining > 0) {
    // An empty transmitter takes a whole burst into its FIFO; the wait has no time limit.
    while ((ReadUartRegister(kLineStatus) & kLineStatusTransmitterEmpty) == 0) {
    }
    for (UINTN Sent = 0; Sent < BurstBytes && Remaining > 0; Sent++, Remaining--) {
      if (PcdGetBool(PcdSerialUseHardwareFlowControl)) {
        if (PcdGetBool(PcdSerialDetectCable)) {
          while ((ReadUartRegister(kModemStatus) & (kModemStatusDsr | kModemStatusCts)) !=
                 (kModemStatusDsr | kModemStatusCts)) {
          }
        } else {
          while ((ReadUartRegister(kModemStatus) & (kModemStatusDsr | kModemStatusCts)) == kModemStatusDsr) {
          }
        }
      }
      WriteUartRegister(kTransmitHolding, *Next++);
    }
  }
  return NumberOfBytes;
}

// The rest of the class. Each call reads the selector once to know whether a UART is there at all; the
// registers are reached as for a write. The line settings are those other firmware left unless a
// caller sets them with SerialPortSetAttributes.
namespace {

constexpr UINTN kReceiveBuffer = 0;
constexpr UINTN kDivisorLow = 0;
constexpr UINTN kDivisorHigh = 1;
constexpr UINTN kLineControl = 3;
constexpr UINTN kModemControl = 4;
constexpr UINT8 kLineStatusDataReady = 0x01;
constexpr UINT8 kLineStatusHoldingEmpty = 0x20;
constexpr UINT8 kLineControlDlab = 0x80;
constexpr UINT8 kLineControlTwoStopBits = 0x04;
constexpr UINT8 kModemControlDtr = 0x01;
constexpr UINT8 kModemControlRts = 0x02;
constexpr UINT8 kModemControlLoopback = 0x10;
constexpr UINT8 kModemStatusRing = 0x40;
constexpr UINT8 kModemStatusCarrier = 0x80;
constexpr UINT32 kDivisorBase = 115200;  // the PC UART's 1.8432 MHz clock over 16
constexpr UINT32 kDefaultTimeout = 1000000;
constexpr UINT32 kSettableControl =
    EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND | EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE;

// FALSE when NVRAM selects no UART; an undefined selector is asserted, as in SerialPortWrite.
bool UartSelected() {
  CONST UINT8 UartBaseNum = NvMmioRead8(kUartSelector);
  if (UartBaseNum == UartDisabled) {
    return false;
  }
  if (UartBaseNum >= MaxUartBaseDefs) {
    ASSERT(UartBaseNum < MaxUartBaseDefs);
    return false;
  }
  return true;
}

// The line control parity field of each EFI_PARITY_TYPE from NoParity on.
constexpr UINT8 kParityBits[] = {0x00, 0x18, 0x08, 0x28, 0x38};
static_assert(ARRAY_SIZE(kParityBits) == SpaceParity - NoParity + 1, "a field per parity type");

}  // namespace

// Other firmware has set the UART up; there is nothing to initialise.
RETURN_STATUS EFIAPI SerialPortInitialize(VOID) { return EFI_SUCCESS; }

UINTN EFIAPI SerialPortRead(UINT8 *Buffer, UINTN NumberOfBytes) {
  if (Buffer == NULL || NumberOfBytes == 0 || !UartSelected()) {
    return 0;
  }
  for (UINTN Index = 0; Index < NumberOfBytes; Index++) {
    // As the class asks, the read waits for every byte; the wait has no time limit.
    while ((ReadUartRegister(kLineStatus) & kLineStatusDataReady) == 0) {
    }
    Buffer[Index] = ReadUartRegister(kReceiveBuffer);
  }
  return NumberOfBytes;
}

BOOLEAN EFIAPI SerialPortPoll(VOID) {
  if (!UartSelected()) {
    return FALSE;
  }
  return (ReadUartRegister(kLineStatus) & kLineStatusDataReady) != 0 ? TRUE : FALSE;
}

RETURN_STATUS EFIAPI SerialPortSetControl(UINT32 Control) {
  // Flow control is the build's choice (PcdSerialUseHardwareFlowControl): a request that agrees is no change.
  CONST UINT32 FlowControl = PcdGetBool(PcdSerialUseHardwareFlowControl) ? EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE : 0;
  if ((Control & ~(kSettableControl | FlowControl)) != 0 || !UartSelected()) {
    return EFI_UNSUPPORTED;
  }
  UINT8 ModemControl =
      (UINT8)(ReadUartRegister(kModemControl) & ~(kModemControlDtr | kModemControlRts | kModemControlLoopback));
  if ((Control & EFI_SERIAL_DATA_TERMINAL_READY) != 0) {
    ModemControl |= kModemControlDtr;
  }
  if ((Control & EFI_SERIAL_REQUEST_TO_SEND) != 0) {
    ModemControl |= kModemControlRts;
  }
  if ((Control & EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE) != 0) {
    ModemControl |= kModemControlLoopback;
  }
  WriteUartRegister(kModemControl, ModemControl);
  return EFI_SUCCESS;
}

RETURN_STATUS EFIAPI SerialPortGetControl(UINT32 *Control) {
  if (Control == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (!UartSelected()) {
    return EFI_UNSUPPORTED;
  }
  UINT32 Bits = 0;
  CONST UINT8 ModemStatus = ReadUartRegister(kModemStatus);
  Bits |= (ModemStatus & kModemStatusCts) != 0 ? EFI_SERIAL_CLEAR_TO_SEND : 0;
  Bits |= (ModemStatus & kModemStatusDsr) != 0 ? EFI_SERIAL_DATA_SET_READY : 0;
  Bits |= (ModemStatus & kModemStatusRing) != 0 ? EFI_SERIAL_RING_INDICATE : 0;
  Bits |= (ModemStatus & kModemStatusCarrier) != 0 ? EFI_SERIAL_CARRIER_DETECT : 0;
  CONST UINT8 ModemControl = ReadUartRegister(kModemControl);
  Bits |= (ModemControl & kModemControlDtr) != 0 ? EFI_SERIAL_DATA_TERMINAL_READY : 0;
  Bits |= (ModemControl & kModemControlRts) != 0 ? EFI_SERIAL_REQUEST_TO_SEND : 0;
  Bits |= (ModemControl & kModemControlLoopback) != 0 ? EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE : 0;
  CONST UINT8 LineStatus = ReadUartRegister(kLineStatus);
  Bits |= (LineStatus & kLineStatusDataReady) == 0 ? EFI_SERIAL_INPUT_BUFFER_EMPTY : 0;
  CONST UINT8 Empty = kLineStatusHoldingEmpty | kLineStatusTransmitterEmpty;
  Bits |= (LineStatus & Empty) == Empty ? EFI_SERIAL_OUTPUT_BUFFER_EMPTY : 0;
  Bits |= PcdGetBool(PcdSerialUseHardwareFlowControl) ? EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE : 0;
  *Control = Bits;
  return EFI_SUCCESS;
}

RETURN_STATUS EFIAPI SerialPortSetAttributes(UINT64 *BaudRate, UINT32 *ReceiveFifoDepth, UINT32 *Timeout,
                                             EFI_PARITY_TYPE *Parity, UINT8 *DataBits, EFI_STOP_BITS_TYPE *StopBits) {
  if (BaudRate == NULL || ReceiveFifoDepth == NULL || Timeout == NULL || Parity == NULL || DataBits == NULL ||
      StopBits == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Zero and the Default types ask for the usual PC console line: 115200 8N1.
  CONST UINT64 Baud = *BaudRate == 0 ? kDivisorBase : *BaudRate;
  CONST UINT8 Bits = *DataBits == 0 ? 8 : *DataBits;
  CONST EFI_PARITY_TYPE ParityType = *Parity == DefaultParity ? NoParity : *Parity;
  CONST EFI_STOP_BITS_TYPE Stop = *StopBits == DefaultStopBits ? OneStopBit : *StopBits;
  // The divisor nearest to the rate asked for; the UART's own rate is what the caller gets back.
  CONST UINT64 Divisor = Baud > kDivisorBase ? 0 : DivU64x32(kDivisorBase + DivU64x32(Baud, 2), (UINT32)Baud);
  if (Divisor == 0 || Divisor > MAX_UINT16 || Bits < 5 || Bits > 8 || ParityType > SpaceParity || Stop > TwoStopBits ||
      (Stop == OneFiveStopBits && Bits != 5) || (Stop == TwoStopBits && Bits == 5)) {
    return EFI_INVALID_PARAMETER;
  }
  if (!UartSelected()) {
    return EFI_UNSUPPORTED;
  }
  CONST UINT8 LineControl =
      (UINT8)((Bits - 5) | (Stop == OneStopBit ? 0 : kLineControlTwoStopBits) | kParityBits[ParityType - NoParity]);
  // Bytes still on the line would go out at the new rate half sent.
  while ((ReadUartRegister(kLineStatus) & kLineStatusTransmitterEmpty) == 0) {
  }
  WriteUartRegister(kLineControl, kLineControlDlab);
  WriteUartRegister(kDivisorLow, (UINT8)Divisor);
  WriteUartRegister(kDivisorHigh, (UINT8)(Divisor >> 8));
  WriteUartRegister(kLineControl, LineControl);

  *BaudRate = DivU64x32(kDivisorBase, (UINT32)Divisor);
  *ReceiveFifoDepth = (UINT32)BurstSize(PcdGet8(PcdSerialFifoControl));
  *Timeout = *Timeout == 0 ? kDefaultTimeout : *Timeout;
  *Parity = ParityType;
  *DataBits = Bits;
  *StopBits = Stop;
  return EFI_SUCCESS;
}
