// memcpy/memmove/memset/memcmp for the image: the compiler emits calls to them for struct copies and
// large initialisers, and nothing else supplies them. no_builtin keeps these loops from being turned
// back into calls to themselves.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Base.h>

extern "C" {

__attribute__((no_builtin)) void *memmove(void *Destination, const void *Source, UINTN Length) {
  UINT8 *To = (UINT8 *)Destination;
  const UINT8 *From = (const UINT8 *)Source;
  if (To < From) {
    for (UINTN Index = 0; Index < Length; Index++) {
      To[Index] = From[Index];
    }
  } else if (To > From) {
    while (Length-- != 0) {
      To[Length] = From[Length];
    }
  }
  return Destination;
}

__attribute__((no_builtin)) void *memcpy(void *Destination, const void *Source, UINTN Length) {
  return memmove(Destination, Source, Length);
}

__attribute__((no_builtin)) void *memset(void *Buffer, int Value, UINTN Length) {
  UINT8 *To = (UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    To[Index] = (UINT8)Value;
  }
  return Buffer;
}

__attribute__((no_builtin)) int memcmp(const void *Left, const void *Right, UINTN Length) {
  const UINT8 *A = (const UINT8 *)Left;
  const UINT8 *B = (const UINT8 *)Right;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      return (int)A[Index] - (int)B[Index];
    }
  }
  return 0;
}

}  // extern "C"
