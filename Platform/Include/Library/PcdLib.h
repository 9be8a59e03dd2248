// PcdLib: build-time settings as constants of the build, patchable ones read from the image, dynamic ones
// through the PCD PPI.
#ifndef PLATFORM_LIBRARY_PCD_LIB_H_
#define PLATFORM_LIBRARY_PCD_LIB_H_

#include <Uefi/UefiBaseType.h>
#include <LogKelBuildPcds.h>

#define FixedPcdGet8(TokenName) ((UINT8)_PCD_VALUE_##TokenName)
#define FixedPcdGet16(TokenName) ((UINT16)_PCD_VALUE_##TokenName)
#define FixedPcdGet32(TokenName) ((UINT32)_PCD_VALUE_##TokenName)
#define FixedPcdGetBool(TokenName) ((BOOLEAN)_PCD_VALUE_##TokenName)
#define PcdGet8(TokenName) FixedPcdGet8(TokenName)
#define PcdGet16(TokenName) FixedPcdGet16(TokenName)
#define PcdGet32(TokenName) FixedPcdGet32(TokenName)
#define PcdGetBool(TokenName) FixedPcdGetBool(TokenName)
// A patchable value lives in the image and is read from there at every use.
#define PatchPcdGet32(TokenName) (_gPcd_BinaryPatch_##TokenName)

LOGKEL_EXTERN_C_BEGIN
BOOLEAN EFIAPI LibPcdGetExBool(CONST EFI_GUID *Guid, UINTN TokenNumber);
LOGKEL_EXTERN_C_END

#define PcdGetExBool(Guid, TokenNumber) LibPcdGetExBool((Guid), (TokenNumber))

#endif
