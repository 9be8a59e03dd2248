// What the firmware build generates for this module: its identity, the package's GUIDs, the patchable
// setting and the entry glue's lists.
#include <Library/PeimEntryPoint.h>
#include <LogKelBuildPcds.h>
#include <Guid/PlatformErrorEvent.h>
#include <Guid/PlatformPcdTokenSpace.h>
#include <Ppi/LogKel.h>
#include <Ppi/NvramAccess.h>
#include <Ppi/ScanChain.h>

#include "LogKelEventPei.h"

LOGKEL_EXTERN_C_BEGIN

// The module's file GUID, the caller of its debug and assertion records.
CONST EFI_GUID gEfiCallerIdGuid = {0x98d30b46, 0x406f, 0x3cab, {0xaa, 0x6d, 0x7a, 0x82, 0x6b, 0x56, 0x59, 0xd8}};

// 0 disables the glue's check of the services table revision.
CONST UINT32 _gPeimRevision = 0;

CONST EFI_GUID gLogKelPpiGuid = LOG_KEL_PPI_GUID;
CONST EFI_GUID gNvramAccessPpiGuid = NVRAM_ACCESS_PPI_GUID;
CONST EFI_GUID gScanChainPpiGuid = SCAN_CHAIN_PPI_GUID;
CONST EFI_GUID gPlatformErrorEventGuid = PLATFORM_ERROR_EVENT_GUID;
CONST EFI_GUID gPlatformPcdTokenSpaceGuid = PLATFORM_PCD_TOKEN_SPACE_GUID;

// Read-only in the image; a firmware tool patches the value in the finished image.
const volatile unsigned int _gPcd_BinaryPatch_PcdBiosNvramRegionSize = _PCD_PATCHABLE_VALUE_PcdBiosNvramRegionSize;

VOID EFIAPI ProcessLibraryConstructorList(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID)FileHandle;
  (VOID)PeiServices;
}

EFI_STATUS EFIAPI ProcessModuleEntryPointList(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices) {
  return PeimInitializeLogKelServices(FileHandle, PeiServices);
}

LOGKEL_EXTERN_C_END
