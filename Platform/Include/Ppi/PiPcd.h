// EFI_PEI_PCD_PPI as UEFI PI defines it (not the EDK II-private PCD_PPI).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_PPI_PCD_H_
#define PLATFORM_PPI_PCD_H_

#include <Uefi/UefiBaseType.h>

// A braced macro stays on its line; clang-format 14 would spread it over four.
// clang-format off
#define EFI_PEI_PCD_PPI_GUID {0x01f34d25, 0x4de2, 0x23ad, {0x3f, 0xf3, 0x36, 0x35, 0x3f, 0xf3, 0x23, 0xf1}}
// clang-format on

typedef VOID(EFIAPI *EFI_PEI_PCD_PPI_CALLBACK)(CONST EFI_GUID *Guid, UINTN CallBackToken, VOID *TokenData,
                                               UINTN TokenDataSize);

typedef struct {
  VOID(EFIAPI *SetSku)(UINTN SkuId);
  UINT8(EFIAPI *Get8)(CONST EFI_GUID *Guid, UINTN TokenNumber);
  UINT16(EFIAPI *Get16)(CONST EFI_GUID *Guid, UINTN TokenNumber);
  UINT32(EFIAPI *Get32)(CONST EFI_GUID *Guid, UINTN TokenNumber);
  UINT64(EFIAPI *Get64)(CONST EFI_GUID *Guid, UINTN TokenNumber);
  VOID *(EFIAPI *GetPtr)(CONST EFI_GUID *Guid, UINTN TokenNumber);
  BOOLEAN(EFIAPI *GetBool)(CONST EFI_GUID *Guid, UINTN TokenNumber);
  UINTN(EFIAPI *GetSize)(CONST EFI_GUID *Guid, UINTN TokenNumber);
  EFI_STATUS(EFIAPI *Set8)(CONST EFI_GUID *Guid, UINTN TokenNumber, UINT8 Value);
  EFI_STATUS(EFIAPI *Set16)(CONST EFI_GUID *Guid, UINTN TokenNumber, UINT16 Value);
  EFI_STATUS(EFIAPI *Set32)(CONST EFI_GUID *Guid, UINTN TokenNumber, UINT32 Value);
  EFI_STATUS(EFIAPI *Set64)(CONST EFI_GUID *Guid, UINTN TokenNumber, UINT64 Value);
  EFI_STATUS(EFIAPI *SetPtr)(CONST EFI_GUID *Guid, UINTN TokenNumber, UINTN *SizeOfValue, VOID *Buffer);
  EFI_STATUS(EFIAPI *SetBool)(CONST EFI_GUID *Guid, UINTN TokenNumber, BOOLEAN Value);
  // clang-format 14 would break these two members before their parameter list, as if it were a new line.
  // clang-format off
  EFI_STATUS(EFIAPI *CallbackOnSet)(CONST EFI_GUID *Guid, UINTN CallBackToken, EFI_PEI_PCD_PPI_CALLBACK CallBackFunction);
  EFI_STATUS(EFIAPI *CancelCallback)(CONST EFI_GUID *Guid, UINTN CallBackToken,
                                     EFI_PEI_PCD_PPI_CALLBACK CallBackFunction);
  // clang-format on
  EFI_STATUS(EFIAPI *GetNextToken)(CONST EFI_GUID *Guid, UINTN *TokenNumber);
  EFI_STATUS(EFIAPI *GetNextTokenSpace)(CONST EFI_GUID **Guid);
} EFI_PEI_PCD_PPI;
static_assert(OFFSET_OF(EFI_PEI_PCD_PPI, GetBool) == 24, "GetBool is the seventh member");
static_assert(sizeof(EFI_PEI_PCD_PPI) == 72, "EFI_PEI_PCD_PPI has 18 members");

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gEfiPeiPcdPpiGuid;
#ifdef __cplusplus
}
#endif

#endif
