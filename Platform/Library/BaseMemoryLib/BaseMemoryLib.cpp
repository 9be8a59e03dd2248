// Byte-wise copy, fill and compare: the module moves at most a few hundred bytes at a time, so
// simple loops beat the code size of word-wise variants.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseMemoryLib.h>

// Under AddressSanitizer (host builds only: the image has no C library) a copy or fill goes through the
// sanitizer's own memmove and memset, which check both ranges whole before they touch a byte: the same
// faults found as by a check per byte, at a fraction of the cost of a scroll of the screen.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOGKEL_RANGE_CHECKED_MEMORY 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define LOGKEL_RANGE_CHECKED_MEMORY 1
#endif

VOID *EFIAPI CopyMem(VOID *DestinationBuffer, CONST VOID *SourceBuffer, UINTN Length) {
#ifdef LOGKEL_RANGE_CHECKED_MEMORY
  // Nothing to move may come with NULL, which memmove may not be given. Apart ranges go through memcpy:
  // the sanitizer's memmove checks as much but moves byte by byte, its memcpy at the C library's speed.
  if (Length == 0)
    return DestinationBuffer;
  const UINTN To = (UINTN)DestinationBuffer;
  const UINTN From = (UINTN)SourceBuffer;
  if (To - From >= Length && From - To >= Length)
    return __builtin_memcpy(DestinationBuffer, SourceBuffer, Length);
  return __builtin_memmove(DestinationBuffer, SourceBuffer, Length);
#else
  UINT8 *To = (UINT8 *)DestinationBuffer;
  CONST UINT8 *From = (CONST UINT8 *)SourceBuffer;
  // Copy away from the overlap: forwards when the destination is below the source, else backwards.
  if (To < From) {
    for (UINTN Index = 0; Index < Length; Index++) {
      To[Index] = From[Index];
    }
  } else if (To > From) {
    while (Length != 0) {
      Length--;
      To[Length] = From[Length];
    }
  }
  return DestinationBuffer;
#endif
}

VOID *EFIAPI SetMem(VOID *Buffer, UINTN Length, UINT8 Value) {
#ifdef LOGKEL_RANGE_CHECKED_MEMORY
  return Length != 0 ? __builtin_memset(Buffer, Value, Length) : Buffer;
#else
  UINT8 *To = (UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    To[Index] = Value;
  }
  return Buffer;
#endif
}

VOID *EFIAPI ZeroMem(VOID *Buffer, UINTN Length) { return SetMem(Buffer, Length, 0); }

INTN EFIAPI CompareMem(CONST VOID *DestinationBuffer, CONST VOID *SourceBuffer, UINTN Length) {
  CONST UINT8 *A = (CONST UINT8 *)DestinationBuffer;
  CONST UINT8 *B = (CONST UINT8 *)SourceBuffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      return (INTN)A[Index] - (INTN)B[Index];
    }
  }
  return 0;
}

BOOLEAN EFIAPI CompareGuid(CONST EFI_GUID *Guid1, CONST EFI_GUID *Guid2) {
  return CompareMem(Guid1, Guid2, sizeof(EFI_GUID)) == 0 ? TRUE : FALSE;
}
