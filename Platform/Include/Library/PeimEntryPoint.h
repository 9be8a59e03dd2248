// PeimEntryPoint: the glue the PEI Foundation calls. The module supplies ProcessModuleEntryPointList.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_PEIM_ENTRY_POINT_H_
#define PLATFORM_LIBRARY_PEIM_ENTRY_POINT_H_

#include <Pi/PiPeiCis.h>

#ifdef __cplusplus
extern "C" {
#endif
EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices);

// Supplied per module (the build's generated part).
extern CONST UINT32 _gPeimRevision;
VOID EFIAPI ProcessLibraryConstructorList(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices);
EFI_STATUS EFIAPI ProcessModuleEntryPointList(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices);
#ifdef __cplusplus
}
#endif

#endif
