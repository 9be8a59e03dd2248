// PCI configuration access through the 0xCF8 address and 0xCFC data ports. Each access runs with
// interrupts off and puts back the previous address and interrupt state, so code interrupted in the
// middle of its own CF8/CFC pair never sees its address changed.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/PciLib.h>

namespace {

constexpr UINTN kConfigAddressPort = 0xCF8;
constexpr UINTN kConfigDataPort = 0xCFC;

// Library address (bus << 20 | dev << 15 | fn << 12 | reg) to the CF8 form (bus << 16 | dev << 11 | fn << 8).
constexpr UINT32 ConfigAddress(UINTN Address) {
  return 0x80000000u | (((UINT32)Address >> 4) & 0x00FFFF00u) | ((UINT32)Address & 0xFCu);
}
static_assert(ConfigAddress(PCI_LIB_ADDRESS(0, 31, 0, 0x44)) == 0x8000F844u, "LPC bridge register 0x44");
static_assert(ConfigAddress(PCI_LIB_ADDRESS(255, 31, 7, 0xFF)) == 0x80FFFFFCu, "every field at its maximum");

constexpr UINTN DataPort(UINTN Address) { return kConfigDataPort + (Address & 3u); }

enum PCI_ACCESS : UINT8 { PciAccessRead, PciAccessWrite, PciAccessOr, PciAccessAnd };

UINT32 DataRead(UINTN Port, UINTN Width) {
  if (Width == 1) {
    return IoRead8(Port);
  }
  return Width == 2 ? IoRead16(Port) : IoRead32(Port);
}

VOID DataWrite(UINTN Port, UINTN Width, UINT32 Value) {
  if (Width == 1) {
    IoWrite8(Port, (UINT8)Value);
  } else if (Width == 2) {
    IoWrite16(Port, (UINT16)Value);
  } else {
    IoWrite32(Port, Value);
  }
}

// Every accessor of every width comes here, so the image holds the CF8 save/restore sequence once.
// A read-modify-write stays under one address setting, so nothing can slip in between. Returns the
// value read, or the value written.
__attribute__((noinline)) UINT32 ConfigAccess(UINTN Address, UINTN Width, PCI_ACCESS Access, UINT32 Data) {
  BOOLEAN InterruptState = SaveAndDisableInterrupts();
  UINT32 SavedAddress = IoRead32(kConfigAddressPort);
  IoWrite32(kConfigAddressPort, ConfigAddress(Address));
  CONST UINTN Port = DataPort(Address);
  UINT32 Value = Data;
  if (Access != PciAccessWrite) {
    Value = DataRead(Port, Width);
    if (Access == PciAccessOr) {
      Value |= Data;
    } else if (Access == PciAccessAnd) {
      Value &= Data;
    }
  }
  if (Access != PciAccessRead) {
    DataWrite(Port, Width, Value);
  }
  IoWrite32(kConfigAddressPort, SavedAddress);
  SetInterruptState(InterruptState);
  return Value;
}

}  // namespace

UINT8 EFIAPI PciRead8(UINTN Address) { return (UINT8)ConfigAccess(Address, 1, PciAccessRead, 0); }

UINT16 EFIAPI PciRead16(UINTN Address) { return (UINT16)ConfigAccess(Address, 2, PciAccessRead, 0); }

UINT32 EFIAPI PciRead32(UINTN Address) { return ConfigAccess(Address, 4, PciAccessRead, 0); }

UINT8 EFIAPI PciWrite8(UINTN Address, UINT8 Value) { return (UINT8)ConfigAccess(Address, 1, PciAccessWrite, Value); }

UINT16 EFIAPI PciWrite16(UINTN Address, UINT16 Value) {
  return (UINT16)ConfigAccess(Address, 2, PciAccessWrite, Value);
}

UINT32 EFIAPI PciWrite32(UINTN Address, UINT32 Value) { return ConfigAccess(Address, 4, PciAccessWrite, Value); }

UINT8 EFIAPI PciOr8(UINTN Address, UINT8 OrData) { return (UINT8)ConfigAccess(Address, 1, PciAccessOr, OrData); }

UINT8 EFIAPI PciAnd8(UINTN Address, UINT8 AndData) { return (UINT8)ConfigAccess(Address, 1, PciAccessAnd, AndData); }
