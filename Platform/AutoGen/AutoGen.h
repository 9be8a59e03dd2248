// What EDK II's build generates into AutoGen.h for this package's code, for the CMake builds: the base
// headers, the caller GUID and the PCD macros with the values the DSC fragment and the DEC give.
// Force-included into every firmware source (-include AutoGen.h), as EDK II does. A test build may
// override a value with -D. Tests/Package compares these values with EDK II's own AutoGen output.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef LOGKEL_HOST_AUTOGEN_H_
#define LOGKEL_HOST_AUTOGEN_H_

#ifdef __cplusplus
extern "C" {
#endif

#include <PiPei.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>

extern EFI_GUID gEfiCallerIdGuid;

// The package's own PCDs (fixed, patchable, dynamic), generated from the DEC when CMake configures.
#include "AutoGenPcds.h"

// Fixed at build time: EDK II's, with the values the DSC fragment gives them.
#ifndef _PCD_VALUE_PcdReportStatusCodePropertyMask
#define _PCD_VALUE_PcdReportStatusCodePropertyMask 0x07U
#endif
#ifndef _PCD_VALUE_PcdDebugPropertyMask
#define _PCD_VALUE_PcdDebugPropertyMask 0x2FU
#endif
#ifndef _PCD_VALUE_PcdDebugClearMemoryValue
#define _PCD_VALUE_PcdDebugClearMemoryValue 0xAFU
#endif
#ifndef _PCD_VALUE_PcdSerialFifoControl
#define _PCD_VALUE_PcdSerialFifoControl 0x07U
#endif
#ifndef _PCD_VALUE_PcdSerialUseHardwareFlowControl
#define _PCD_VALUE_PcdSerialUseHardwareFlowControl ((BOOLEAN)0U)
#endif
#ifndef _PCD_VALUE_PcdSerialDetectCable
#define _PCD_VALUE_PcdSerialDetectCable ((BOOLEAN)0U)
#endif
#define _PCD_GET_MODE_8_PcdReportStatusCodePropertyMask _PCD_VALUE_PcdReportStatusCodePropertyMask
#define _PCD_GET_MODE_8_PcdDebugPropertyMask _PCD_VALUE_PcdDebugPropertyMask
#define _PCD_GET_MODE_8_PcdDebugClearMemoryValue _PCD_VALUE_PcdDebugClearMemoryValue
#define _PCD_GET_MODE_8_PcdSerialFifoControl _PCD_VALUE_PcdSerialFifoControl
#define _PCD_GET_MODE_BOOL_PcdSerialUseHardwareFlowControl _PCD_VALUE_PcdSerialUseHardwareFlowControl
#define _PCD_GET_MODE_BOOL_PcdSerialDetectCable _PCD_VALUE_PcdSerialDetectCable

#ifdef __cplusplus
}
#endif

#endif
