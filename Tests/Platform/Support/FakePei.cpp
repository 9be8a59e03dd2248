// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "FakePei.h"

#include <cstring>

#include <Library/BaseMemoryLib.h>

namespace platform_test {
namespace {
// Plays the PEI Foundation: the constructor fills a services table, puts its pointer in the slot
// below a fake IDT and points the test CPU's IDTR there. The services are static functions with no
// object argument, so they find their FakePei through this pointer. Keep just one instance alive
// at a time, as a second would take over the pointer and clear it when destroyed.
FakePei *gCurrent = nullptr;
}

FakePei::FakePei(TestCpu &Cpu) {
  Table_.Hdr.Signature = PEI_SERVICES_SIGNATURE;
  Table_.Hdr.Revision = (1u << 16) | 70;
  Table_.Hdr.HeaderSize = sizeof(EFI_PEI_SERVICES);
  Table_.InstallPpi = &FakePei::InstallPpi;
  Table_.LocatePpi = &FakePei::LocatePpi;
  Table_.ReportStatusCode = &FakePei::ReportStatusCode;
  TablePointer_ = &Table_;
  SetSlot(Pointer());
  // The base is cell 1, which leaves cell 0 as the slot below it. The limit is the last valid
  // offset: 260 - 4 - 1 = 255 for 64 cells of 4 bytes.
  Cpu.SetIdtr((uint32_t)(uintptr_t)&Idt_[1], sizeof(Idt_) - sizeof(Idt_[0]) - 1);
  gCurrent = this;
}

FakePei::~FakePei() { gCurrent = nullptr; }

FakePei *FakePei::Current() { return gCurrent; }

EFI_STATUS EFIAPI FakePei::InstallPpi(const EFI_PEI_SERVICES **, const EFI_PEI_PPI_DESCRIPTOR *PpiList) {
  Current()->Installs.push_back(PpiList);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakePei::LocatePpi(const EFI_PEI_SERVICES **, const EFI_GUID *Guid, UINTN Instance,
                                     EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor, void **Ppi) {
  FakePei *Self = Current();
  // Logged before the search, so failed lookups are recorded too. Instance is only logged; the
  // first entry with a matching GUID wins.
  Self->Locates.push_back({*Guid, Instance, PpiDescriptor != nullptr});
  for (const Entry &E : Self->Ppis_) {
    if (std::memcmp(&E.Guid, Guid, sizeof(EFI_GUID)) == 0) {
      *Ppi = E.Ppi;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FakePei::ReportStatusCode(const EFI_PEI_SERVICES **PeiServices, EFI_STATUS_CODE_TYPE Type,
                                            EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID *CallerId,
                                            const EFI_STATUS_CODE_DATA *Data) {
  StatusCodeCall Call{PeiServices, Type, Value, Instance, *CallerId, {}, false};
  if (Data != nullptr) {
    const uint8_t *Bytes = reinterpret_cast<const uint8_t *>(Data);
    // Copied, because the caller's record need not outlive the call.
    Call.Data.assign(Bytes, Bytes + Data->HeaderSize + Data->Size);
    Call.DataAligned = ((uintptr_t)Data % 8) == 0;
  }
  Current()->StatusCodes.push_back(std::move(Call));
  return Current()->ReportStatusCodeResult;
}

}  // namespace platform_test
