// Write-only output to a 16550 UART that other firmware has set up; NVRAM byte 0x274 picks the port.
// No state: the selector is read at the start of a write and again for every register access.
// SPDX-License-Identifier: BSD-2-Clause-Patent

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/SerialPortLib.h>
#include <Library/BrnNvMmioLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
}

namespace {

enum UART_BASE_NUM : UINT8 { UartDisabled = 0, UartCom1 = 1, UartCom2 = 2, MaxUartBaseDefs = 3 };

constexpr UINT16 kCom1Base = 0x3F8;
constexpr UINT16 kCom2Base = 0x2F8;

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
  CONST UINT16 Base = GetUartBaseAddress(NvMmioRead8(NVRAM_CFG_UART_BASE_NUM));
  return IoRead8((UINT16)(Base + Offset));
}

UINT8 EFIAPI WriteUartRegister(UINTN Offset, UINT8 Value) {
  CONST UINT16 Base = GetUartBaseAddress(NvMmioRead8(NVRAM_CFG_UART_BASE_NUM));
  IoWrite8((UINT16)(Base + Offset), Value);
  return Value;
}

UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  CONST UINT8 UartBaseNum = NvMmioRead8(NVRAM_CFG_UART_BASE_NUM);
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
