// The build's fixed settings for this package (what a platform DSC would set). A test build may
// override a value with -D before including this header.
#ifndef LOGKEL_BUILD_PCDS_H_
#define LOGKEL_BUILD_PCDS_H_

#ifndef _PCD_VALUE_PcdReportStatusCodePropertyMask
#define _PCD_VALUE_PcdReportStatusCodePropertyMask 0x07
#endif
#ifndef _PCD_VALUE_PcdDebugPropertyMask
#define _PCD_VALUE_PcdDebugPropertyMask 0x2F
#endif
#ifndef _PCD_VALUE_PcdSerialFifoControl
#define _PCD_VALUE_PcdSerialFifoControl 0x07
#endif
#ifndef _PCD_VALUE_PcdSerialUseHardwareFlowControl
#define _PCD_VALUE_PcdSerialUseHardwareFlowControl 0
#endif
#ifndef _PCD_VALUE_PcdSerialDetectCable
#define _PCD_VALUE_PcdSerialDetectCable 0
#endif
#ifndef _PCD_VALUE_PcdNvramDeviceBus
#define _PCD_VALUE_PcdNvramDeviceBus 1
#endif
#ifndef _PCD_VALUE_PcdCmosIndexPort
#define _PCD_VALUE_PcdCmosIndexPort 0x72
#endif
#ifndef _PCD_VALUE_PcdCmosDataPort
#define _PCD_VALUE_PcdCmosDataPort 0x73
#endif
// Patchable in the finished image; this is only the value the image is built with.
#define _PCD_PATCHABLE_VALUE_PcdBiosNvramRegionSize 0x000C0000u

#ifdef __cplusplus
extern "C" {
#endif
// Read-only in the image (the module has no writable data); volatile so each read comes from the image.
extern const volatile unsigned int _gPcd_BinaryPatch_PcdBiosNvramRegionSize;
#ifdef __cplusplus
}
#endif

#endif
