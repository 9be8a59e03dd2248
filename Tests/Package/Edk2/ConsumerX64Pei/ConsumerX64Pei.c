// Sends one entry through the log PPI, and reads the CRIC status through the package's NVRAM class.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <PiPei.h>

#include <CricMailbox.h>
#include <Library/NvramServiceLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/ScanChainLib.h>
#include <Ppi/LogKel.h>

EFI_STATUS EFIAPI ConsumerX64PeiEntry(IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices) {
  LOG_KEL_PPI *Log;
  CRIC_INTERFACE_STATUS Status;
  UINT8 Gpo;
  static CONST CHAR8 Entry[] = "x64";

  if (EFI_ERROR(PeiServicesLocatePpi(&gLogKelPpiGuid, 0, NULL, (VOID **)&Log))) {
    return EFI_NOT_FOUND;
  }
  if (EFI_ERROR(QorReadNvram(CRIC_INTERFACE_STATUS_OFFSET, sizeof(Status), &Status)) ||
      EFI_ERROR(ScanChainReadCricGpo(&Gpo))) {
    return EFI_DEVICE_ERROR;
  }
  return Log->CricSend(CRIC_MESSAGE_TYPE_LOG, sizeof(Entry), Entry);
}
