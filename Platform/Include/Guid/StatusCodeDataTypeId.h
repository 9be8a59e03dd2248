// GUIDs naming the extended data of status codes.
#ifndef PLATFORM_GUID_STATUS_CODE_DATA_TYPE_ID_H_
#define PLATFORM_GUID_STATUS_CODE_DATA_TYPE_ID_H_

#include <Uefi/UefiBaseType.h>

#define EFI_STATUS_CODE_SPECIFIC_DATA_GUID {0x335984bd, 0xe805, 0x409a, {0xb8, 0xf8, 0xd2, 0x7e, 0xce, 0x5f, 0xf7, 0xa6}}
#define EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID {0x9a4e9246, 0xd553, 0x11d5, {0x87, 0xe2, 0x00, 0x06, 0x29, 0x45, 0xc3, 0xb9}}

LOGKEL_EXTERN_C_BEGIN
extern CONST EFI_GUID gEfiStatusCodeSpecificDataGuid;
extern CONST EFI_GUID gEfiStatusCodeDataTypeDebugGuid;
LOGKEL_EXTERN_C_END

#endif
