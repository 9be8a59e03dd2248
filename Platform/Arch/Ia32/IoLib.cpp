// Port I/O and MMIO on the real CPU. MMIO goes through volatile accesses of exactly the given width.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/IoLib.h>

// Performs port accesses with the in and out instructions and MMIO accesses through pointers made
// from the address. Writes return their own argument without a read-back. Port numbers are cut to
// 16 bits, while MMIO addresses are used whole.
UINT8 EFIAPI IoRead8(UINTN Port) {
  UINT8 Value;
  // Constraint N allows an immediate port of 0 to 255, so 0x72 can be encoded directly; d puts
  // larger ones such as 0x3F8 in DX.
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"((UINT16)Port));
  return Value;
}

UINT16 EFIAPI IoRead16(UINTN Port) {
  UINT16 Value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"((UINT16)Port));
  return Value;
}

UINT32 EFIAPI IoRead32(UINTN Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"((UINT16)Port));
  return Value;
}

UINT8 EFIAPI IoWrite8(UINTN Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"((UINT16)Port));
  return Value;
}

UINT16 EFIAPI IoWrite16(UINTN Port, UINT16 Value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"((UINT16)Port));
  return Value;
}

UINT32 EFIAPI IoWrite32(UINTN Port, UINT32 Value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"((UINT16)Port));
  return Value;
}

// volatile keeps the compiler from merging or dropping repeated reads, which a loop polling a
// register depends on.
UINT8 EFIAPI MmioRead8(UINTN Address) { return *(volatile UINT8 *)Address; }
UINT16 EFIAPI MmioRead16(UINTN Address) { return *(volatile UINT16 *)Address; }
UINT32 EFIAPI MmioRead32(UINTN Address) { return *(volatile UINT32 *)Address; }

UINT8 EFIAPI MmioWrite8(UINTN Address, UINT8 Value) {
  *(volatile UINT8 *)Address = Value;
  return Value;
}
UINT16 EFIAPI MmioWrite16(UINTN Address, UINT16 Value) {
  *(volatile UINT16 *)Address = Value;
  return Value;
}
UINT32 EFIAPI MmioWrite32(UINTN Address, UINT32 Value) {
  *(volatile UINT32 *)Address = Value;
  return Value;
}
