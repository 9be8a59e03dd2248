// Status codes with an EFI_STATUS_CODE_DATA header, filtered by the build's property mask.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Guid/StatusCodeDataTypeId.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesTablePointerLib.h>
#include <LogKel/PeiServicesTableSlot.h>
#include <Library/PeimEntryPoint.h>
#include <Library/ReportStatusCodeLib.h>

namespace {

// Largest extended data record, header included, that ReportStatusCodeEx sends.
constexpr UINTN kMaxExtendedDataSize = 0x200;
constexpr UINTN kMaxDataSize = kMaxExtendedDataSize - sizeof(EFI_STATUS_CODE_DATA);

constexpr UINT8 kProgressCodeEnabled = 0x01;
constexpr UINT8 kErrorCodeEnabled = 0x02;
constexpr UINT8 kDebugCodeEnabled = 0x04;

BOOLEAN MaskHas(UINT8 Bit) { return (PcdGet8(PcdReportStatusCodePropertyMask) & Bit) != 0 ? TRUE : FALSE; }

BOOLEAN CodeTypeEnabled(EFI_STATUS_CODE_TYPE Type) {
  switch (Type & EFI_STATUS_CODE_TYPE_MASK) {
    case EFI_PROGRESS_CODE:
      return MaskHas(kProgressCodeEnabled);
    case EFI_ERROR_CODE:
      return MaskHas(kErrorCodeEnabled);
    case EFI_DEBUG_CODE:
      return MaskHas(kDebugCodeEnabled);
    default:
      return FALSE;
  }
}

// Where a platform would route codes the Foundation cannot take yet; this one has nowhere to send them.
EFI_STATUS OemHookStatusCodeReport(VOID) { return EFI_SUCCESS; }

// The header and the data as one record; UINT64 elements keep it aligned for any data layout.
struct STATUS_CODE_RECORD {
  UINT64 Buffer[kMaxExtendedDataSize / sizeof(UINT64)];
};
static_assert(sizeof(STATUS_CODE_RECORD) == kMaxExtendedDataSize, "the record is the largest header plus data");
static_assert(kMaxDataSize == 492, "492 data bytes fit behind the 20-byte header");

// The 512-byte record lives in this frame alone, so the message about oversized data never stands on
// top of it. It takes ReportStatusCodeEx's arguments unchanged and keeps the C calling convention
// ("used" stops the compiler from switching an internal function to registers), so the call becomes a
// jump and ReportStatusCodeEx's frame is gone too.
__attribute__((noinline, used)) EFI_STATUS SendStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                                          UINT32 Instance, CONST EFI_GUID *CallerId,
                                                          CONST EFI_GUID *ExtendedDataGuid, CONST VOID *ExtendedData,
                                                          UINTN ExtendedDataSize) {
  // Read once, as EDK II's instance does. Without a table there is nowhere to send the code, and no record
  // is built. No assertion: it would be reported through here and come back to this point without end.
  CONST EFI_PEI_SERVICES **PeiServices = ReadPeiServicesTableSlot();
  if (PeiServices == NULL) {
    return EFI_UNSUPPORTED;
  }
  // A size without data would copy from nowhere: send the header alone.
  if (ExtendedData == NULL) {
    ExtendedDataSize = 0;
  }

  STATUS_CODE_RECORD Record;
  EFI_STATUS_CODE_DATA *Header = (EFI_STATUS_CODE_DATA *)Record.Buffer;
  Header->HeaderSize = (UINT16)sizeof(EFI_STATUS_CODE_DATA);
  Header->Size = (UINT16)ExtendedDataSize;
  CopyMem(&Header->Type, ExtendedDataGuid != NULL ? ExtendedDataGuid : &gEfiStatusCodeSpecificDataGuid,
          sizeof(EFI_GUID));
  CopyMem(Header + 1, ExtendedData, ExtendedDataSize);

  EFI_STATUS Status = (*PeiServices)
                          ->ReportStatusCode(PeiServices, Type, Value, Instance,
                                             CallerId != NULL ? CallerId : &gEfiCallerIdGuid, Header);
  if (Status == EFI_NOT_AVAILABLE_YET) {
    OemHookStatusCodeReport();
    return EFI_SUCCESS;
  }
  return Status;
}

}  // namespace

BOOLEAN EFIAPI ReportProgressCodeEnabled(VOID) { return MaskHas(kProgressCodeEnabled); }
BOOLEAN EFIAPI ReportErrorCodeEnabled(VOID) { return MaskHas(kErrorCodeEnabled); }
BOOLEAN EFIAPI ReportDebugCodeEnabled(VOID) { return MaskHas(kDebugCodeEnabled); }

EFI_STATUS EFIAPI ReportStatusCodeEx(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                     CONST EFI_GUID *CallerId, CONST EFI_GUID *ExtendedDataGuid,
                                     CONST VOID *ExtendedData, UINTN ExtendedDataSize) {
  if (!CodeTypeEnabled(Type)) {
    return EFI_UNSUPPORTED;
  }
  if (ExtendedDataSize > kMaxDataSize) {
    DEBUG((DEBUG_ERROR, "Status code extended data is too large to be reported!\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  return SendStatusCode(Type, Value, Instance, CallerId, ExtendedDataGuid, ExtendedData, ExtendedDataSize);
}
