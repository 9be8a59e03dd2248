// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PeiFoundation.h"

#include <algorithm>
#include <cstring>

#include "Guids.h"
#include "Simulator/Core/Machine.h"

namespace sim {

namespace {

// The LocatePpi fault point of a PPI the platform knows, or the generic one.
FaultPoint LocatePoint(const EFI_GUID *guid) {
  // A null GUID is counted under the generic point here, and Locate rejects it later, so a generic
  // fault rule can fire on a call that would fail anyway.
  if (guid == nullptr) return FaultPoint::kLocatePpi;
  if (GuidEqual(*guid, kNvramAccessPpiGuid)) return FaultPoint::kLocatePpiNvramAccess;
  if (GuidEqual(*guid, kScanChainPpiGuid)) return FaultPoint::kLocatePpiScanChain;
  if (GuidEqual(*guid, kPcdPpiGuid)) return FaultPoint::kLocatePpiPcd;
  if (GuidEqual(*guid, kLogKelPpiGuid)) return FaultPoint::kLocatePpiLogKel;
  return FaultPoint::kLocatePpi;
}

}  // namespace

// The names are string literals, so the pointer stays valid after the GUID is gone. Test for null
// before printing it.
const char *PpiShortName(const EFI_GUID &guid) {
  if (GuidEqual(guid, kNvramAccessPpiGuid)) return "NvramAccess";
  if (GuidEqual(guid, kScanChainPpiGuid)) return "ScanChain";
  if (GuidEqual(guid, kPcdPpiGuid)) return "Pcd";
  if (GuidEqual(guid, kLogKelPpiGuid)) return "LogKel";
  return nullptr;
}

namespace {

// Services called with the services pointer find their Foundation from it; the few that PI gives no such
// argument (CopyMem, SetMem, the FFS calls by handle, ResetSystem2) have only the thread's machine.
PeiFoundation *F(CONST EFI_PEI_SERVICES **services) { return PeiFoundation::FromServices(services); }
// Done skips the recording when this gives null, so these services still do their work on a thread
// without a machine.
Machine *Current() { return Machine::Current(); }

// How much of a status code's data the Foundation keeps: what the header announces, and for a record
// type with a fixed layout the whole record, since its header may announce less than it carries (the
// platform error event says Size 0, yet its listeners read EventByte, EventData1 and EventData2).
size_t StatusCodeDataBytes(const EFI_STATUS_CODE_DATA &data) {
  // Both fields are byte counts, added as size_t. A 20-byte header announcing Size 0 gives 20,
  // which keeps the header alone.
  const size_t announced = size_t{data.HeaderSize} + data.Size;
  // The exact header size matters, because the fixed record layout holds only when the data starts
  // right behind a standard header. The larger of the two sizes wins, so a longer announcement is
  // not cut short.
  if (data.HeaderSize == sizeof(EFI_STATUS_CODE_DATA) && GuidEqual(data.Type, kPlatformErrorEventGuid))
    return std::max(announced, sizeof(PLATFORM_ERROR_EVENT_DATA));
  return announced;
}

// Records the call on the machine; without one (a services pointer that leads nowhere) only answers.
EFI_STATUS Done(Machine *m, const char *name, EFI_STATUS status) {
  if (m != nullptr) m->Recorder().RecordPeiCall(name, m->Clock().NowNs(), status);
  return status;
}
EFI_STATUS Done(CONST EFI_PEI_SERVICES **services, const char *name, EFI_STATUS status) {
  PeiFoundation *f = F(services);
  return Done(f != nullptr ? &f->GetMachine() : nullptr, name, status);
}

EFI_STATUS EFIAPI InstallPpi(CONST EFI_PEI_SERVICES **services, CONST EFI_PEI_PPI_DESCRIPTOR *list) {
  PeiFoundation *foundation = F(services);
  if (foundation == nullptr) return EFI_INVALID_PARAMETER;
  Machine *m = &foundation->GetMachine();
  const FaultRule *f = m->Faults().Check(FaultPoint::kInstallPpi);
  if (f != nullptr && !f->after_work) return Done(m, "InstallPpi", f->status);
  EFI_STATUS status = foundation->Install(list);
  return Done(m, "InstallPpi", f != nullptr ? f->status : status);
}

// Unlike InstallPpi and LocatePpi, this consults no fault point, so the status is the database's
// own answer.
EFI_STATUS EFIAPI ReInstallPpi(CONST EFI_PEI_SERVICES **services, CONST EFI_PEI_PPI_DESCRIPTOR *old_ppi,
                               CONST EFI_PEI_PPI_DESCRIPTOR *new_ppi) {
  PeiFoundation *foundation = F(services);
  if (foundation == nullptr) return EFI_INVALID_PARAMETER;
  return Done(&foundation->GetMachine(), "ReInstallPpi", foundation->Reinstall(old_ppi, new_ppi));
}

EFI_STATUS EFIAPI LocatePpi(CONST EFI_PEI_SERVICES **services, CONST EFI_GUID *guid, UINTN instance,
                            EFI_PEI_PPI_DESCRIPTOR **descriptor, VOID **ppi) {
  PeiFoundation *foundation = F(services);
  if (foundation == nullptr) return EFI_INVALID_PARAMETER;
  Machine *m = &foundation->GetMachine();
  const FaultPoint point = LocatePoint(guid);
  const char *name = FaultPointTraceName(point);
  // Both the generic and the named rule see the call, so each counts its own calls.
  const FaultRule *any = m->Faults().Check(FaultPoint::kLocatePpi);
  const FaultRule *named = point != FaultPoint::kLocatePpi ? m->Faults().Check(point) : nullptr;
  const FaultRule *f = named != nullptr ? named : any;
  if (f != nullptr && !f->after_work) return Done(m, name, f->status);
  EFI_STATUS status = foundation->Locate(guid, instance, descriptor, ppi);
  return Done(m, name, f != nullptr ? f->status : status);
}

// The descriptor is never read, so no notification is registered and installing a PPI calls nobody
// back.
EFI_STATUS EFIAPI NotifyPpi(CONST EFI_PEI_SERVICES **services, CONST EFI_PEI_NOTIFY_DESCRIPTOR *) {
  return Done(services, "NotifyPpi", EFI_UNSUPPORTED);
}

EFI_STATUS EFIAPI GetBootMode(CONST EFI_PEI_SERVICES **services, EFI_BOOT_MODE *mode) {
  if (mode == nullptr) return Done(services, "GetBootMode", EFI_INVALID_PARAMETER);
  *mode = 0;  // full configuration
  return Done(services, "GetBootMode", EFI_SUCCESS);
}

EFI_STATUS EFIAPI SetBootMode(CONST EFI_PEI_SERVICES **services, EFI_BOOT_MODE) {
  return Done(services, "SetBootMode", EFI_UNSUPPORTED);
}

// The output pointer is left unwritten, so a caller must look at the status first. The other
// services below that only refuse treat their outputs the same way.
EFI_STATUS EFIAPI GetHobList(CONST EFI_PEI_SERVICES **services, VOID **) {
  return Done(services, "GetHobList", EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI CreateHob(CONST EFI_PEI_SERVICES **services, UINT16, UINT16, VOID **) {
  return Done(services, "CreateHob", EFI_UNSUPPORTED);
}

EFI_STATUS EFIAPI FfsFindNextVolume(CONST EFI_PEI_SERVICES **services, UINTN, EFI_PEI_FV_HANDLE *) {
  return Done(services, "FfsFindNextVolume", EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI FfsFindNextFile(CONST EFI_PEI_SERVICES **services, EFI_FV_FILETYPE, CONST EFI_PEI_FV_HANDLE,
                                  EFI_PEI_FILE_HANDLE *) {
  return Done(services, "FfsFindNextFile", EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI FfsFindSectionData(CONST EFI_PEI_SERVICES **services, EFI_SECTION_TYPE, EFI_PEI_FILE_HANDLE,
                                     VOID **) {
  return Done(services, "FfsFindSectionData", EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI InstallPeiMemory(CONST EFI_PEI_SERVICES **services, EFI_PHYSICAL_ADDRESS, UINT64) {
  return Done(services, "InstallPeiMemory", EFI_UNSUPPORTED);
}

// Neither pages nor pool are handed out: any size fails, and the PEIM has to manage with its stack
// and static data.
EFI_STATUS EFIAPI AllocatePages(CONST EFI_PEI_SERVICES **services, UINT32, UINTN, EFI_PHYSICAL_ADDRESS *) {
  return Done(services, "AllocatePages", EFI_OUT_OF_RESOURCES);
}

EFI_STATUS EFIAPI AllocatePool(CONST EFI_PEI_SERVICES **services, UINTN, VOID **) {
  return Done(services, "AllocatePool", EFI_OUT_OF_RESOURCES);
}

VOID EFIAPI CopyMemService(VOID *destination, VOID *source, UINTN length) {
  // CopyMem allows overlapping buffers, hence memmove. A zero length is skipped because the C
  // library functions require valid pointers even when there is nothing to copy.
  if (length != 0) std::memmove(destination, source, length);
  // The service returns nothing, so this status exists only for the call record.
  Done(Current(), "CopyMem", EFI_SUCCESS);
}

VOID EFIAPI SetMemService(VOID *buffer, UINTN size, UINT8 value) {
  if (size != 0) std::memset(buffer, value, size);
  Done(Current(), "SetMem", EFI_SUCCESS);
}

EFI_STATUS EFIAPI ReportStatusCode(CONST EFI_PEI_SERVICES **services, EFI_STATUS_CODE_TYPE type,
                                   EFI_STATUS_CODE_VALUE value, UINT32 instance, CONST EFI_GUID *caller,
                                   CONST EFI_STATUS_CODE_DATA *data) {
  PeiFoundation *foundation = F(services);
  if (foundation == nullptr) return EFI_INVALID_PARAMETER;
  Machine *m = &foundation->GetMachine();
  const FaultRule *f = m->Faults().Check(FaultPoint::kReportStatusCode);
  if (f != nullptr && !f->after_work) return Done(m, "ReportStatusCode", f->status);
  StatusCodeRecord record = m->Recorder().BlankStatusCode();
  record.type = type;
  record.value = value;
  record.instance = instance;
  record.has_caller = caller != nullptr;
  record.time_ns = m->Clock().NowNs();
  if (caller != nullptr) record.caller = *caller;
  if (data != nullptr) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data);
    // By memcpy into the kept buffer: a vector's assign is a memmove, byte by byte under the sanitizers.
    record.data.resize(StatusCodeDataBytes(*data));
    if (!record.data.empty()) std::memcpy(record.data.data(), bytes, record.data.size());
  }
  m->Recorder().RecordStatusCode(std::move(record));
  return Done(m, "ReportStatusCode", f != nullptr ? f->status : EFI_SUCCESS);
}

// This returns to the caller: no reset takes place, and the PEIM runs on with an error status.
EFI_STATUS EFIAPI ResetSystem(CONST EFI_PEI_SERVICES **services) {
  return Done(services, "ResetSystem", EFI_UNSUPPORTED);
}

EFI_STATUS EFIAPI FfsFindFileByName(CONST EFI_GUID *, EFI_PEI_FV_HANDLE, EFI_PEI_FILE_HANDLE *) {
  return Done(Current(), "FfsFindFileByName", EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI FfsGetFileInfo(EFI_PEI_FILE_HANDLE, VOID *) {
  return Done(Current(), "FfsGetFileInfo", EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI FfsGetVolumeInfo(EFI_PEI_FV_HANDLE, VOID *) {
  return Done(Current(), "FfsGetVolumeInfo", EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI RegisterForShadow(EFI_PEI_FILE_HANDLE) {
  return Done(Current(), "RegisterForShadow", EFI_UNSUPPORTED);
}

EFI_STATUS EFIAPI FindSectionData3(CONST EFI_PEI_SERVICES **services, EFI_SECTION_TYPE, UINTN, EFI_PEI_FILE_HANDLE,
                                   VOID **, UINT32 *) {
  return Done(services, "FindSectionData3", EFI_NOT_FOUND);
}

EFI_STATUS EFIAPI FfsGetFileInfo2(EFI_PEI_FILE_HANDLE, VOID *) {
  return Done(Current(), "FfsGetFileInfo2", EFI_NOT_FOUND);
}

// A void service that comes back without resetting, so code placed after the call does run.
VOID EFIAPI ResetSystem2(UINT32, EFI_STATUS, UINTN, VOID *) { Done(Current(), "ResetSystem2", EFI_UNSUPPORTED); }

EFI_STATUS EFIAPI FreePages(CONST EFI_PEI_SERVICES **services, EFI_PHYSICAL_ADDRESS, UINTN) {
  return Done(services, "FreePages", EFI_UNSUPPORTED);
}

}  // namespace

// Builds the chain a PEIM walks backwards: IDTR base, the four bytes below it, the cell, the
// table. The links are raw addresses inside this object, so it must stay where it was built and
// outlive its users.
PeiFoundation::PeiFoundation(Machine &machine) : machine_(machine) {
  table_.owner = this;
  EFI_PEI_SERVICES &table = table_.interface;
  // Clears the table first, so a member not assigned below is null rather than garbage.
  std::memset(&table, 0, sizeof(table));
  table.Hdr.Signature = PEI_SERVICES_SIGNATURE;
  table.Hdr.Revision = (1u << 16) | 70u;  // PI 1.7
  table.Hdr.HeaderSize = sizeof(table);
  table.InstallPpi = InstallPpi;
  table.ReInstallPpi = ReInstallPpi;
  table.LocatePpi = LocatePpi;
  table.NotifyPpi = NotifyPpi;
  table.GetBootMode = GetBootMode;
  table.SetBootMode = SetBootMode;
  table.GetHobList = GetHobList;
  table.CreateHob = CreateHob;
  table.FfsFindNextVolume = FfsFindNextVolume;
  table.FfsFindNextFile = FfsFindNextFile;
  table.FfsFindSectionData = FfsFindSectionData;
  table.InstallPeiMemory = InstallPeiMemory;
  table.AllocatePages = AllocatePages;
  table.AllocatePool = AllocatePool;
  table.CopyMem = CopyMemService;
  table.SetMem = SetMemService;
  table.ReportStatusCode = ReportStatusCode;
  table.ResetSystem = ResetSystem;
  // No CPU I/O or PCI configuration interface is offered, so a PEIM that uses either one meets a
  // null pointer.
  table.CpuIo = nullptr;
  table.PciCfg = nullptr;
  table.FfsFindFileByName = FfsFindFileByName;
  table.FfsGetFileInfo = FfsGetFileInfo;
  table.FfsGetVolumeInfo = FfsGetVolumeInfo;
  table.RegisterForShadow = RegisterForShadow;
  table.FindSectionData3 = FindSectionData3;
  table.FfsGetFileInfo2 = FfsGetFileInfo2;
  table.ResetSystem2 = ResetSystem2;
  table.FreePages = FreePages;
  cell_ = &table;
  std::memset(idt_block_, 0, sizeof(idt_block_));
  // The slot is four bytes wide, so the cell must lie at an address that fits in 32 bits.
  uint32_t cell_address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cell_));
  // Offset 4 is IdtBase() minus 4, where PI has IA-32 code look for the services pointer. The IDT
  // entries themselves stay zero.
  std::memcpy(idt_block_ + 4, &cell_address, sizeof(cell_address));
  // Every path that adds an entry checks kMaxPpis, so the vector never has to grow past this.
  ppis_.reserve(kMaxPpis);
  // Comes last, since the IDTR should lead to a finished table. The limit is 34 * 8 - 1 = 271, the
  // offset of the last IDT byte.
  machine_.LoadIdtr(IdtBase(), IdtLimit());
}

// Follows the cell to the table, then steps back to the record around it to compare the signature.
// The pointer in the cell must therefore be null or point at readable memory with room for a
// signature ahead of it.
PeiFoundation *PeiFoundation::FromServices(CONST EFI_PEI_SERVICES **services) {
  return services == nullptr ? nullptr : decltype(table_)::FromInterface(*services);
}

uint32_t PeiFoundation::IdtBase() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(idt_block_ + 8)); }

// Keeps pointers to the caller's descriptors, not copies, so descriptors and GUIDs must live as
// long as the database. Installing the same descriptor twice makes two instances.
EFI_STATUS PeiFoundation::Install(const EFI_PEI_PPI_DESCRIPTOR *list) {
  if (list == nullptr) return EFI_INVALID_PARAMETER;
  // Check the whole list first, so a bad entry installs nothing.
  unsigned count = 0;
  for (const EFI_PEI_PPI_DESCRIPTOR *d = list;; ++d) {
    // A notify descriptor lacks the PPI flag, so one anywhere in the list rejects the whole list.
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0 || d->Guid == nullptr) return EFI_INVALID_PARAMETER;
    ++count;
    // Counts this entry as if installed. With 62 present and a list of three, the third gives 65 >
    // 64 and none are added. It also bounds the walk when no entry ends the list.
    if (ppis_.size() + count > kMaxPpis) return EFI_OUT_OF_RESOURCES;
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) break;
  }
  // List order becomes instance order among PPIs with the same GUID.
  for (unsigned i = 0; i < count; ++i) ppis_.push_back(list + i);
  return EFI_SUCCESS;
}

EFI_STATUS PeiFoundation::Reinstall(const EFI_PEI_PPI_DESCRIPTOR *old_ppi, const EFI_PEI_PPI_DESCRIPTOR *new_ppi) {
  if (old_ppi == nullptr || new_ppi == nullptr || (new_ppi->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0 ||
      new_ppi->Guid == nullptr)
    return EFI_INVALID_PARAMETER;
  // Matches the descriptor's address, not its GUID. The new one takes over the same slot, so other
  // entries keep their order, and only the first slot is replaced if the old descriptor was
  // installed twice.
  for (auto &entry : ppis_) {
    if (entry == old_ppi) {
      entry = new_ppi;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// The instance counts only entries with this GUID, in database order from 0. On failure neither
// output is written.
EFI_STATUS PeiFoundation::Locate(const EFI_GUID *guid, UINTN instance, EFI_PEI_PPI_DESCRIPTOR **descriptor,
                                 VOID **ppi) const {
  if (guid == nullptr || ppi == nullptr) return EFI_INVALID_PARAMETER;
  UINTN seen = 0;
  for (const EFI_PEI_PPI_DESCRIPTOR *d : ppis_) {
    if (!GuidEqual(*d->Guid, *guid)) continue;
    // For instance 1, the first match compares 0 and is passed over, the second compares 1 and is
    // taken.
    if (seen++ != instance) continue;
    *ppi = d->Ppi;
    // The cast fits the PI signature, which hands out a non-const descriptor. It is the installed
    // one itself, so Reinstall accepts it as old_ppi.
    if (descriptor != nullptr) *descriptor = const_cast<EFI_PEI_PPI_DESCRIPTOR *>(d);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS PeiFoundation::InstallNullInterface(const EFI_GUID &guid) {
  if (ppis_.size() >= kMaxPpis) return EFI_OUT_OF_RESOURCES;
  // The entry is stored before the descriptor is filled, because the descriptor points at the GUID
  // inside that same entry.
  null_interfaces_.push_back({guid, {}});
  NullInterface &entry = null_interfaces_.back();
  entry.descriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &entry.guid, nullptr};
  // Going to the front shifts the rest by one: a working producer that was instance 0 becomes
  // instance 1. Producers installed later still come behind.
  ppis_.insert(ppis_.begin(), &entry.descriptor);
  return EFI_SUCCESS;
}

// Looks at GUIDs only, so a null interface counts as installed.
bool PeiFoundation::Installed(const EFI_GUID &guid) const {
  for (const EFI_PEI_PPI_DESCRIPTOR *d : ppis_)
    if (GuidEqual(*d->Guid, guid)) return true;
  return false;
}

}  // namespace sim
