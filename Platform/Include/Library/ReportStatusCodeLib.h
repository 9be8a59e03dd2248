// ReportStatusCodeLib: status codes with an EFI_STATUS_CODE_DATA header, filtered by the property mask.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_LIBRARY_REPORT_STATUS_CODE_LIB_H_
#define PLATFORM_LIBRARY_REPORT_STATUS_CODE_LIB_H_

#include <Pi/PiStatusCode.h>

#ifdef __cplusplus
extern "C" {
#endif
EFI_STATUS EFIAPI ReportStatusCodeEx(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                     CONST EFI_GUID *CallerId, CONST EFI_GUID *ExtendedDataGuid,
                                     CONST VOID *ExtendedData, UINTN ExtendedDataSize);
BOOLEAN EFIAPI ReportProgressCodeEnabled(VOID);
BOOLEAN EFIAPI ReportErrorCodeEnabled(VOID);
BOOLEAN EFIAPI ReportDebugCodeEnabled(VOID);
#ifdef __cplusplus
}
#endif

#endif
