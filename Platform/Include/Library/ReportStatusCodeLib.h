// ReportStatusCodeLib: status codes with an EFI_STATUS_CODE_DATA header, filtered by the property mask.
#ifndef PLATFORM_LIBRARY_REPORT_STATUS_CODE_LIB_H_
#define PLATFORM_LIBRARY_REPORT_STATUS_CODE_LIB_H_

#include <Pi/PiStatusCode.h>

// Largest extended data ReportStatusCodeEx accepts.
#define MAX_EXTENDED_DATA_SIZE 0x200
#define REPORT_STATUS_CODE_EX_MAX_DATA_SIZE (MAX_EXTENDED_DATA_SIZE - sizeof(EFI_STATUS_CODE_DATA))

LOGKEL_EXTERN_C_BEGIN
EFI_STATUS EFIAPI ReportStatusCodeEx(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                     CONST EFI_GUID *CallerId, CONST EFI_GUID *ExtendedDataGuid,
                                     CONST VOID *ExtendedData, UINTN ExtendedDataSize);
BOOLEAN EFIAPI ReportProgressCodeEnabled(VOID);
BOOLEAN EFIAPI ReportErrorCodeEnabled(VOID);
BOOLEAN EFIAPI ReportDebugCodeEnabled(VOID);
LOGKEL_EXTERN_C_END

#endif
