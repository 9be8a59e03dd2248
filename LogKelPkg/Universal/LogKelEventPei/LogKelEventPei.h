// The module's entry point, called through the PEIM entry glue.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_UNIVERSAL_LOG_KEL_EVENT_PEI_H_
#define LOGKEL_UNIVERSAL_LOG_KEL_EVENT_PEI_H_

#include <PiPei.h>

#ifdef __cplusplus
extern "C" {
#endif
EFI_STATUS EFIAPI PeimInitializeLogKelServices(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices);
#ifdef __cplusplus
}
#endif

#endif
