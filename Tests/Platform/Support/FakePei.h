// A PEI Foundation stand-in for the platform layer's tests: a services table reached through the
// IDT convention (the cell just below the IDT base), recording the calls the layer makes.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_PLATFORM_SUPPORT_FAKE_PEI_H_
#define TESTS_PLATFORM_SUPPORT_FAKE_PEI_H_

#include <cstdint>
#include <vector>

#include <Pi/PiPeiCis.h>

#include "TestCpu.h"

namespace platform_test {

struct StatusCodeCall {
  const EFI_PEI_SERVICES **PeiServices;
  EFI_STATUS_CODE_TYPE Type;
  EFI_STATUS_CODE_VALUE Value;
  UINT32 Instance;
  EFI_GUID CallerId;
  std::vector<uint8_t> Data;  // header and extended data as passed, HeaderSize + Size bytes
  bool DataAligned;           // the record pointer suits an 8-byte field
};

struct LocateCall {
  EFI_GUID Guid;
  UINTN Instance;
  bool DescriptorRequested;
};

class FakePei {
 public:
  // Installs itself as the table behind Cpu's IDT.
  explicit FakePei(TestCpu &Cpu);
  ~FakePei();
  FakePei(const FakePei &) = delete;
  FakePei &operator=(const FakePei &) = delete;

  // What the Foundation passes to an entry point: the address of the cell holding the table's address.
  const EFI_PEI_SERVICES **Pointer() { return &TablePointer_; }
  EFI_PEI_SERVICES &Table() { return Table_; }
  // Puts Value into the slot below the IDT (NULL to model a Foundation that has not set it).
  void SetSlot(const EFI_PEI_SERVICES **Value) { Idt_[0] = (uint32_t)(uintptr_t)Value; }

  // One PPI the fake LocatePpi finds; anything else is EFI_NOT_FOUND.
  void AddPpi(const EFI_GUID &Guid, void *Ppi) { Ppis_.push_back({Guid, Ppi}); }
  EFI_STATUS ReportStatusCodeResult = EFI_SUCCESS;

  std::vector<StatusCodeCall> StatusCodes;
  std::vector<LocateCall> Locates;
  std::vector<const EFI_PEI_PPI_DESCRIPTOR *> Installs;

 private:
  static FakePei *Current();
  static EFI_STATUS EFIAPI InstallPpi(const EFI_PEI_SERVICES **PeiServices, const EFI_PEI_PPI_DESCRIPTOR *PpiList);
  static EFI_STATUS EFIAPI LocatePpi(const EFI_PEI_SERVICES **PeiServices, const EFI_GUID *Guid, UINTN Instance,
                                     EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor, void **Ppi);
  static EFI_STATUS EFIAPI ReportStatusCode(const EFI_PEI_SERVICES **PeiServices, EFI_STATUS_CODE_TYPE Type,
                                            EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID *CallerId,
                                            const EFI_STATUS_CODE_DATA *Data);

  struct Entry {
    EFI_GUID Guid;
    void *Ppi;
  };
  EFI_PEI_SERVICES Table_{};
  const EFI_PEI_SERVICES *TablePointer_;
  // Slot [0] sits just below the IDT, which starts at [1].
  uint32_t Idt_[1 + 64] = {};
  std::vector<Entry> Ppis_;
};

// Recorded by the test DebugLib.
struct DebugMessage {
  UINTN Level;
  std::vector<char> Text;
};
struct DebugAssertion {
  const char *File;
  UINTN Line;
  std::vector<char> Description;
};
std::vector<DebugMessage> &DebugMessages();
std::vector<DebugAssertion> &DebugAssertions();
void ClearDebugRecords();

// The module's GUID as the test image defines it.
extern const EFI_GUID kTestCallerId;

}  // namespace platform_test

#endif
