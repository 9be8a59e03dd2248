// The platform's PCD token space and the dynamic token this module reads.
#ifndef LOGKEL_GUID_PLATFORM_PCD_TOKEN_SPACE_H_
#define LOGKEL_GUID_PLATFORM_PCD_TOKEN_SPACE_H_

#include <Uefi/UefiBaseType.h>

#define PLATFORM_PCD_TOKEN_SPACE_GUID {0x90f18f25, 0x4c98, 0x5851, {0xa1, 0x76, 0x6f, 0x8d, 0x7e, 0x1b, 0x36, 0xaa}}

#define PCD_TOKEN_PcdUseGenericBmcNotice 0x12000034u

LOGKEL_EXTERN_C_BEGIN
extern CONST EFI_GUID gPlatformPcdTokenSpaceGuid;
LOGKEL_EXTERN_C_END

#endif
