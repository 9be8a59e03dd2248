/** @file
  Direct NVRAM configuration reads: the NVRAM device's PCI memory window when it answers, otherwise the
  32-byte page window of the Super I/O's NVRAM logical device. Stateless: every read decides its path anew.

Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>
SPDX-License-Identifier: BSD-2-Clause-Patent

**/

// EDK II's headers have no C++ guards.
extern "C" {
#include <Library/BrnNvMmioLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/UnalignedMmioLib.h>
}

namespace {

// A library reads its fixed settings from the module, which may set them in its own scope.
inline UINTN WindowBaseRegister() { return PCI_LIB_ADDRESS(PcdGet8(PcdNvramDeviceBus), 0, 2, 0x24); }
constexpr UINTN kProbeOffset = 0x2D;
constexpr UINT32 kProbePattern = 0xDEADBEEF;

// Where the Super I/O sits and which of its logical devices holds the window are the board's.
constexpr UINTN kSioIndexPort = FixedPcdGet16(PcdSuperIoIndexPort);
constexpr UINTN kSioDataPort = FixedPcdGet16(PcdSuperIoDataPort);
constexpr UINT8 kSioLogicalDeviceRegister = 0x07;
constexpr UINT8 kSioNvramDevice = FixedPcdGet8(PcdSuperIoNvramLogicalDevice);
constexpr UINT8 kSioPageLowRegister = 0xA6;
constexpr UINT8 kSioPageHighRegister = 0xA7;
constexpr UINT8 kSioWindowRegister = 0x80;
constexpr UINT16 kSioPageMask = 0x1F;

struct SIO_SAVED_STATE {
  UINT8 Index;
  UINT8 LogicalDevice;
};

VOID SioEnterNvramDevice(SIO_SAVED_STATE *Saved) {
  Saved->Index = IoRead8(kSioIndexPort);
  IoWrite8(kSioIndexPort, kSioLogicalDeviceRegister);
  Saved->LogicalDevice = IoRead8(kSioDataPort);
  IoWrite8(kSioDataPort, kSioNvramDevice);
}

UINT16 SioReadPageRegisters() {
  IoWrite8(kSioIndexPort, kSioPageLowRegister);
  UINT16 Page = IoRead8(kSioDataPort);
  IoWrite8(kSioIndexPort, kSioPageHighRegister);
  Page = (UINT16)(Page | (IoRead8(kSioDataPort) << 8));
  return Page;
}

VOID SioWritePageRegisters(UINT16 Page) {
  IoWrite8(kSioIndexPort, kSioPageLowRegister);
  IoWrite8(kSioDataPort, (UINT8)(Page & 0xFF));
  IoWrite8(kSioIndexPort, kSioPageHighRegister);
  IoWrite8(kSioDataPort, (UINT8)(Page >> 8));
}

VOID SioSelectPage(UINT16 Offset) { SioWritePageRegisters((UINT16)(Offset >> 5)); }

// Restores in reverse order of saving: logical device while the index is ours, the index last.
VOID SioLeaveNvramDevice(CONST SIO_SAVED_STATE *Saved) {
  IoWrite8(kSioIndexPort, kSioLogicalDeviceRegister);
  IoWrite8(kSioDataPort, Saved->LogicalDevice);
  IoWrite8(kSioIndexPort, Saved->Index);
}

UINT8 SioReadWindowByte(UINT16 Offset) {
  IoWrite8(kSioIndexPort, (UINT8)(kSioWindowRegister + (Offset & kSioPageMask)));
  return IoRead8(kSioDataPort);
}

// Both reads of the module stay inside one page; a read that crosses one wraps within the selected page.
UINT32 SioRead(UINT16 Offset, UINTN Width) {
  SIO_SAVED_STATE Saved;
  SioEnterNvramDevice(&Saved);
  CONST UINT16 SavedPage = SioReadPageRegisters();
  SioSelectPage(Offset);
  UINT32 Value = 0;
  for (UINTN Index = 0; Index < Width; Index++) {
    Value |= (UINT32)SioReadWindowByte((UINT16)(Offset + Index)) << (8 * Index);
  }
  SioWritePageRegisters(SavedPage);
  SioLeaveNvramDevice(&Saved);
  return Value;
}

VOID CheckBound(UINT16 Offset) {
  if (Offset > PatchPcdGet32(PcdBiosNvramRegionSize)) {
    if (DebugAssertEnabled()) {
      DebugAssert(__FILE__, __LINE__, "Offset <= _gPcd_BinaryPatch_PcdBiosNvramRegionSize");
    }
  }
}

VOID WindowRead(UINT16 Offset, VOID *Value, UINTN Width) {
  CONST UINTN Base = PciRead32(WindowBaseRegister());
  CopyMem(Value, (CONST VOID *)(Base + Offset), Width);
}

}  // namespace

BOOLEAN EFIAPI NvMmioIsAvailable(VOID) {
  CONST UINT32 Base = PciRead32(WindowBaseRegister());
  if (Base == 0 || Base == MAX_UINT32) {
    return FALSE;
  }
  // The probe dword is the platform's to spend: its old content is not put back. It is off a 4-byte
  // boundary, which IoLib's 32-bit MMIO asserts against.
  UnalignedMmioWrite32(Base + kProbeOffset, kProbePattern);
  return UnalignedMmioRead32(Base + kProbeOffset) == kProbePattern ? TRUE : FALSE;
}

UINT8 EFIAPI NvSioRead8(UINT16 Offset) { return (UINT8)SioRead(Offset, 1); }

UINT32 EFIAPI NvSioRead32(UINT16 Offset) { return SioRead(Offset, 4); }

UINT8 EFIAPI NvMmioRead8(UINT16 Offset) {
  CheckBound(Offset);
  if (NvMmioIsAvailable()) {
    UINT8 Value = 0;
    WindowRead(Offset, &Value, sizeof(Value));
    return Value;
  }
  return NvSioRead8(Offset);
}

UINT32 EFIAPI NvMmioRead32(UINT16 Offset) {
  CheckBound(Offset);
  if (NvMmioIsAvailable()) {
    UINT32 Value = 0;
    WindowRead(Offset, &Value, sizeof(Value));
    return Value;
  }
  return NvSioRead32(Offset);
}
