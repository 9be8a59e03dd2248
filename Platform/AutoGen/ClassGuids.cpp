// The GUIDs of EDK II's classes that the platform layer uses, which EDK II's build defines in each
// module's AutoGen.c; here once for the module and for test programs that link the platform layer
// alone. Const, and without the headers' non-const declarations in sight, as AutoGen.cpp explains.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Uefi/UefiBaseType.h>

#define AUTOGEN_GUID(Name, ...) extern "C" const EFI_GUID Name = __VA_ARGS__

AUTOGEN_GUID(gEfiPeiPcdPpiGuid, {0x01f34d25, 0x4de2, 0x23ad, {0x3f, 0xf3, 0x36, 0x35, 0x3f, 0xf3, 0x23, 0xf1}});
AUTOGEN_GUID(gEfiStatusCodeSpecificDataGuid,
             {0x335984bd, 0xe805, 0x409a, {0xb8, 0xf8, 0xd2, 0x7e, 0xce, 0x5f, 0xf7, 0xa6}});
AUTOGEN_GUID(gEfiStatusCodeDataTypeDebugGuid,
             {0x9a4e9246, 0xd553, 0x11d5, {0x87, 0xe2, 0x00, 0x06, 0x29, 0x45, 0xc3, 0xb9}});
