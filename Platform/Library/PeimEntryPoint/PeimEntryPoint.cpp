// The entry the PEI Foundation calls: library constructors, then the module's entry, whose status is
// passed back unchanged.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PeimEntryPoint.h>

EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices) {
  // A module built for a newer PEI services revision cannot run on an older Foundation; 0 disables the check.
  if (_gPeimRevision != 0 && (*PeiServices)->Hdr.Revision < _gPeimRevision) {
    return EFI_INCOMPATIBLE_VERSION;
  }
  ProcessLibraryConstructorList(FileHandle, PeiServices);
  return ProcessModuleEntryPointList(FileHandle, PeiServices);
}
