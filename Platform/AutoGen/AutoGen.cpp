// What EDK II's build generates into AutoGen.c for the module, for the CMake builds: its identity, the
// GUIDs of the package, the patchable setting and the entry glue's lists.
// The headers declare the GUIDs as EDK II does (not const); they are defined const here, and this file
// sees none of those declarations, so the image keeps them in read-only data, as EDK II's linker script
// moves AutoGen's GUIDs into .text. Tests/Package compares the values with EDK II's AutoGen.c.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Pi/PiPeiCis.h>

#include "../../LogKelPkg/Universal/LogKelEventPei/LogKelEventPei.h"
#include "AutoGenPcds.h"

#define AUTOGEN_GUID(Name, ...) extern "C" const EFI_GUID Name = __VA_ARGS__

// The module's file GUID, the caller of its debug and assertion records.
AUTOGEN_GUID(gEfiCallerIdGuid, {0x98d30b46, 0x406f, 0x3cab, {0xaa, 0x6d, 0x7a, 0x82, 0x6b, 0x56, 0x59, 0xd8}});

AUTOGEN_GUID(gLogKelPpiGuid, {0x892e8a0f, 0x4170, 0x6550, {0xd3, 0xc1, 0x9b, 0xb0, 0x97, 0x7e, 0x39, 0xc2}});
AUTOGEN_GUID(gNvramAccessPpiGuid, {0x20ebc5d5, 0x41a9, 0xbe88, {0x9d, 0xc5, 0x0e, 0xae, 0x2d, 0x7f, 0xdd, 0x97}});
AUTOGEN_GUID(gScanChainPpiGuid, {0xbe280236, 0x9c89, 0x48fd, {0x8a, 0x0e, 0x63, 0x03, 0xbd, 0x4e, 0xea, 0x8d}});
AUTOGEN_GUID(gPlatformErrorEventGuid, {0x85cc8b8f, 0xf2b6, 0x11e1, {0xb1, 0x2e, 0x3c, 0x4a, 0x92, 0xb2, 0x19, 0x13}});
AUTOGEN_GUID(gPlatformPcdTokenSpaceGuid,
             {0x90f18f25, 0x4c98, 0x5851, {0xa1, 0x76, 0x6f, 0x8d, 0x7e, 0x1b, 0x36, 0xaa}});

// 0 disables the glue's check of the services table revision.
extern "C" const UINT32 _gPeimRevision = 0;

// Read-only in the image; a firmware tool patches the value in the finished image.
extern "C" const volatile UINT32 _gPcd_BinaryPatch_PcdBiosNvramRegionSize = _PCD_PATCHABLE_VALUE_PcdBiosNvramRegionSize;

extern "C" {

VOID EFIAPI ProcessLibraryConstructorList(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  (VOID) PeiServices;
}

EFI_STATUS EFIAPI ProcessModuleEntryPointList(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices) {
  return PeimInitializeLogKelServices(FileHandle, PeiServices);
}

}  // extern "C"
