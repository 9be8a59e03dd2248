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

// Fixed at build time.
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
#ifndef _PCD_VALUE_PcdNvramDeviceBus
#define _PCD_VALUE_PcdNvramDeviceBus 0x01U
#endif
#ifndef _PCD_VALUE_PcdCmosIndexPort
#define _PCD_VALUE_PcdCmosIndexPort 0x72U
#endif
#ifndef _PCD_VALUE_PcdCmosDataPort
#define _PCD_VALUE_PcdCmosDataPort 0x73U
#endif
#define _PCD_GET_MODE_8_PcdReportStatusCodePropertyMask _PCD_VALUE_PcdReportStatusCodePropertyMask
#define _PCD_GET_MODE_8_PcdDebugPropertyMask _PCD_VALUE_PcdDebugPropertyMask
#define _PCD_GET_MODE_8_PcdDebugClearMemoryValue _PCD_VALUE_PcdDebugClearMemoryValue
#define _PCD_GET_MODE_8_PcdSerialFifoControl _PCD_VALUE_PcdSerialFifoControl
#define _PCD_GET_MODE_BOOL_PcdSerialUseHardwareFlowControl _PCD_VALUE_PcdSerialUseHardwareFlowControl
#define _PCD_GET_MODE_BOOL_PcdSerialDetectCable _PCD_VALUE_PcdSerialDetectCable
#define _PCD_GET_MODE_8_PcdNvramDeviceBus _PCD_VALUE_PcdNvramDeviceBus
#define _PCD_GET_MODE_8_PcdCmosIndexPort _PCD_VALUE_PcdCmosIndexPort
#define _PCD_GET_MODE_8_PcdCmosDataPort _PCD_VALUE_PcdCmosDataPort

// Patchable in the finished image: read from the image at every use. Const here, so the CMake image
// keeps no writable data; EDK II's build places it in .data.
#define _PCD_PATCHABLE_VALUE_PcdBiosNvramRegionSize ((UINT32)0x000C0000U)
extern const volatile UINT32 _gPcd_BinaryPatch_PcdBiosNvramRegionSize;
#define _PCD_GET_MODE_32_PcdBiosNvramRegionSize _gPcd_BinaryPatch_PcdBiosNvramRegionSize

// Dynamic, read through the PCD PPI by token number.
#define _PCD_TOKEN_PcdUseGenericBmcNotice 0x12000034U
#define _PCD_TOKEN_EX_PcdUseGenericBmcNotice(Guid) 0x12000034U

#ifdef __cplusplus
}
#endif

#endif
