// 64-bit arithmetic without the compiler's helper routines, which the image has none of.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>

UINT64 EFIAPI DivU64x32Remainder(UINT64 Dividend, UINT32 Divisor, UINT32 *Remainder) {
  // Long division in two 32-bit steps; each step's dividend is below Divisor * 2^32, so the 64/32
  // quotient fits 32 bits and the 32-bit divide of the high half is all the hardware division needed.
  UINT32 High = (UINT32)(Dividend >> 32);
  UINT32 Low = (UINT32)Dividend;
  UINT32 QuotientHigh = High / Divisor;
  UINT32 Rest = High % Divisor;
  UINT32 QuotientLow = 0;
#if defined(__i386__)
  // Rest:Low over Divisor fits 32 bits, which is what divl divides: one instruction instead of the loop
  // below (a delay divides at every call).
  __asm__("divl %4" : "=a"(QuotientLow), "=d"(Rest) : "a"(Low), "d"(Rest), "rm"(Divisor));
#else
  // Shift-subtract the low half one bit at a time with Rest as the running remainder.
  for (int Bit = 31; Bit >= 0; Bit--) {
    BOOLEAN Carry = (Rest & 0x80000000u) != 0;
    Rest = (Rest << 1) | ((Low >> Bit) & 1u);
    QuotientLow <<= 1;
    if (Carry || Rest >= Divisor) {
      Rest -= Divisor;
      QuotientLow |= 1;
    }
  }
#endif
  if (Remainder != NULL) {
    *Remainder = Rest;
  }
  return ((UINT64)QuotientHigh << 32) | QuotientLow;
}

UINT64 EFIAPI DivU64x32(UINT64 Dividend, UINT32 Divisor) { return DivU64x32Remainder(Dividend, Divisor, NULL); }

UINT64 EFIAPI MultU64x32(UINT64 Multiplicand, UINT32 Multiplier) {
  // Two 32x32->64 products; the high one only contributes its low 32 bits.
  UINT64 Low = (UINT64)(UINT32)Multiplicand * Multiplier;
  UINT32 High = (UINT32)(Multiplicand >> 32) * Multiplier;
  return Low + ((UINT64)High << 32);
}
