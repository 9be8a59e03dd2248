// PcdLib: fixed settings as constants of the build, patchable ones read from the image, dynamic ones
// through the PCD PPI. The per-module macros behind these come from AutoGen.h.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_PCD_LIB_H_
#define PLATFORM_LIBRARY_PCD_LIB_H_

#include <Uefi/UefiBaseType.h>

#define FixedPcdGet8(TokenName) _PCD_VALUE_##TokenName
#define FixedPcdGet16(TokenName) _PCD_VALUE_##TokenName
#define FixedPcdGet32(TokenName) _PCD_VALUE_##TokenName
#define FixedPcdGetBool(TokenName) _PCD_VALUE_##TokenName
#define PcdGet8(TokenName) _PCD_GET_MODE_8_##TokenName
#define PcdGet16(TokenName) _PCD_GET_MODE_16_##TokenName
#define PcdGet32(TokenName) _PCD_GET_MODE_32_##TokenName
#define PcdGetBool(TokenName) _PCD_GET_MODE_BOOL_##TokenName
#define PatchPcdGet32(TokenName) _gPcd_BinaryPatch_##TokenName

#define PcdToken(TokenName) _PCD_TOKEN_##TokenName
#define PcdTokenEx(Guid, TokenName) _PCD_TOKEN_EX_##TokenName(Guid)
#define PcdGetExBool(Guid, TokenName) LibPcdGetExBool((Guid), PcdTokenEx(Guid, TokenName))

#ifdef __cplusplus
extern "C" {
#endif
BOOLEAN EFIAPI LibPcdGetExBool(CONST EFI_GUID *Guid, UINTN TokenNumber);
#ifdef __cplusplus
}
#endif

#endif
