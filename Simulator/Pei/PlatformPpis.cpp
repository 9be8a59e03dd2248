// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlatformPpis.h"

#include <cstring>
#include <utility>

#include "Guids.h"
#include "Kit/CricMap.h"
#include "PeiFoundation.h"
#include "Simulator/Core/Machine.h"

namespace sim {

namespace {
// What a PPI call costs in platform time: the producers talk to slow devices.
constexpr uint64_t kNvramCallNs = 1000;
// Added per byte moved, on top of the call cost: reading 64 bytes takes 64 * 50 + 1000 = 4200 ns.
constexpr uint64_t kNvramByteNs = 50;
constexpr uint64_t kScanChainCallNs = 5000;
}  // namespace

// ---- NVRAM ----

NvramPpi::NvramPpi(Machine &machine, PpiRecorder &recorder) : machine_(machine), recorder_(recorder) {
  ppi_.owner = this;
  ppi_.interface.Read = Read;
  ppi_.interface.WriteRepeat = WriteRepeat;
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                 const_cast<EFI_GUID *>(&kNvramAccessPpiGuid), &ppi_.interface};
}

EFI_STATUS EFIAPI NvramPpi::Read(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, VOID *Buffer) {
  NvramPpi *self = Record::FromInterface(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  Machine &m = self->machine_;
  EFI_STATUS status = EFI_SUCCESS;
  const FaultRule *f = m.Faults().Check(FaultPoint::kNvramRead);
  if (f != nullptr && !f->after_work) {
    status = f->status;
  } else if (Size == 0) {
    status = EFI_SUCCESS;
  } else if (Buffer == nullptr || uint64_t{Offset} + Size > kNvramSize) {
    status = EFI_INVALID_PARAMETER;
  } else {
    std::memcpy(Buffer, std::as_const(m).Memory().Nvram() + Offset, Size);
    m.Clock().Advance(uint64_t{Size} * kNvramByteNs);
  }
  if (f != nullptr) status = f->status;
  m.Clock().Advance(kNvramCallNs);
  self->recorder_.RecordNvramCall(
      {"Read", Offset, Size, 1, Buffer == nullptr, status, m.Clock().NowNs(), FaultPoint::kNvramRead});
  return status;
}

EFI_STATUS EFIAPI NvramPpi::WriteRepeat(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, UINT32 Count,
                                        VOID *Buffer) {
  NvramPpi *self = Record::FromInterface(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  Machine &m = self->machine_;
  EFI_STATUS status = EFI_SUCCESS;
  uint64_t total = uint64_t{Size} * Count;
  const FaultRule *f = m.Faults().Check(FaultPoint::kNvramWriteRepeat);
  if (f != nullptr && !f->after_work) {
    status = f->status;
  } else if (total == 0) {
    status = EFI_SUCCESS;
  } else if (Buffer == nullptr || uint64_t{Offset} + total > kNvramSize) {
    status = EFI_INVALID_PARAMETER;
  } else {
    if (Size == 1) {
      std::memset(m.Memory().NvramForWrite(Offset, Count), *static_cast<const uint8_t *>(Buffer),
                  Count);  // the region clear
    } else {
      uint8_t *to = m.Memory().NvramForWrite(Offset, static_cast<uint32_t>(total));
      for (uint32_t i = 0; i < Count; ++i) std::memmove(to + uint64_t{i} * Size, Buffer, Size);
    }
    m.Clock().Advance(total * kNvramByteNs);
  }
  if (f != nullptr) status = f->status;
  m.Clock().Advance(kNvramCallNs);
  self->recorder_.RecordNvramCall({"WriteRepeat", Offset, Size, Count, Buffer == nullptr, status, m.Clock().NowNs(),
                                   FaultPoint::kNvramWriteRepeat});
  return status;
}

// ---- scan chain ----

ScanChainPpi::ScanChainPpi(Machine &machine, ManagementProcessor &mp, PpiRecorder &recorder)
    : machine_(machine), recorder_(recorder), mp_(mp) {
  ppi_.owner = this;
  ppi_.interface.GpoRead = GpoRead;
  ppi_.interface.GpoWrite = GpoWrite;
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                 const_cast<EFI_GUID *>(&kScanChainPpiGuid), &ppi_.interface};
}

// A GPO never written reads as 0. Using find keeps a lookup from adding an entry to the map.
uint8_t ScanChainPpi::Gpo(uint32_t first, uint32_t second) const {
  auto it = gpos_.find({first, second});
  return it == gpos_.end() ? 0 : it->second;
}

EFI_STATUS EFIAPI ScanChainPpi::GpoRead(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data) {
  ScanChainPpi *owner = Record::FromInterface(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  ScanChainPpi &self = *owner;
  Machine &m = self.machine_;
  bool cric = kit::IsCricGpo(First, Second);
  if (cric) ++self.cric_reads_;
  m.Clock().Advance(kScanChainCallNs);
  EFI_STATUS status = EFI_SUCCESS;
  const FaultRule *f = m.Faults().Check(FaultPoint::kGpoRead);
  if (f != nullptr && !f->after_work) {
    status = f->status;
  } else if (Data == nullptr) {
    status = EFI_INVALID_PARAMETER;
  } else if (cric) {
    status = self.mp_.OnRead(Data);
  } else {
    *Data = self.Gpo(First, Second);
  }
  if (f != nullptr) status = f->status;
  self.recorder_.RecordScanCall({"GpoRead", Zero, First, Second, Data != nullptr ? *Data : uint8_t{0}, Data == nullptr,
                                 status, m.Clock().NowNs(), FaultPoint::kGpoRead});
  return status;
}

EFI_STATUS EFIAPI ScanChainPpi::GpoWrite(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data) {
  ScanChainPpi *owner = Record::FromInterface(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  ScanChainPpi &self = *owner;
  Machine &m = self.machine_;
  m.Clock().Advance(kScanChainCallNs);
  EFI_STATUS status = EFI_SUCCESS;
  const FaultRule *f = m.Faults().Check(FaultPoint::kGpoWrite);
  if (f != nullptr && !f->after_work) {
    status = f->status;
  } else if (Data == nullptr) {
    status = EFI_INVALID_PARAMETER;
  } else if (kit::IsCricGpo(First, Second)) {
    self.mp_.OnWrite(*Data);
  } else {
    self.gpos_[{First, Second}] = *Data;
  }
  if (f != nullptr) status = f->status;
  self.recorder_.RecordScanCall({"GpoWrite", Zero, First, Second, Data != nullptr ? *Data : uint8_t{0}, Data == nullptr,
                                 status, m.Clock().NowNs(), FaultPoint::kGpoWrite});
  return status;
}

// ---- management processor ----

namespace {
// Translates the scenario's settings anew for each call, so a change to them applies from the next
// access on.
kit::MpBehaviour Behaviour(const MpConfig &cfg) {
  kit::MpBehaviour b{};
  // Any setting other than after_us or never means an acknowledge after a number of reads.
  b.Ack = cfg.ack == MpConfig::after_us ? kit::kMpAckAfterTime
          : cfg.ack == MpConfig::never  ? kit::kMpAckNever
                                        : kit::kMpAckAfterReads;
  b.AckAfterReads = cfg.ack_after_reads;
  // Microseconds to the clock's nanoseconds: 250 becomes 250000.
  b.AckAfterNs = cfg.ack_after_us * 1000;
  b.FailReadAt = cfg.fail_read_at;
  b.FailReadStatus = cfg.fail_read_status;
  return b;
}
}  // namespace

bool ManagementProcessor::Raised() {
  const bool was = Line();
  const bool raised = core_.Raised(Behaviour(settings_), machine_.Clock().NowNs());
  if (watch_ != nullptr) Tell(was);
  return raised;
}

void ManagementProcessor::OnWrite(uint8_t value) {
  const bool was = Line();
  const bool took = core_.Write(Behaviour(settings_), value, machine_.Clock().NowNs());
  if (watch_ != nullptr) Tell(was);
  if (took) TakeMessage();
}

EFI_STATUS ManagementProcessor::OnRead(uint8_t *value) {
  const bool was = Line();
  const kit::MpRead read = core_.Read(Behaviour(settings_), machine_.Clock().NowNs());
  if (watch_ != nullptr) Tell(was);
  if (read.Status == EFI_SUCCESS) *value = read.Value;
  return read.Status;
}

uint64_t ManagementProcessor::PendingClearNs() const {
  return Line() && settings_.ack == MpConfig::after_us ? core_.ClearAtNs() : ~0ull;
}

// A clear that time brought fell at its own time, however late a call found it; any other is now.
void ManagementProcessor::Tell(bool was_raised) {
  const uint64_t now = machine_.Clock().NowNs();
  if (!was_raised && Line()) {
    watch_->GpoRaised(now);
  } else if (was_raised && !Line()) {
    const bool timed = settings_.ack == MpConfig::after_us && core_.ClearAtNs() <= now;
    watch_->GpoCleared(timed ? core_.ClearAtNs() : now);
  }
}

// Reads the record from NVRAM as the processor's own firmware does, not from what the host sent.
void ManagementProcessor::TakeMessage() {
  const kit::MailboxMessage got = kit::ReadMailboxMessage(std::as_const(machine_).Memory().Nvram() +
                                                          kit::kMailboxOffset);
  MpMessage m = recorder_.BlankMpMessage();
  m.type = got.Type;
  m.length = got.Length;
  m.data.assign(got.Data, got.Data + got.DataSize);
  m.malformed = got.Malformed;
  m.time_ns = machine_.Clock().NowNs();
  recorder_.RecordMpMessage(std::move(m));
}

// ---- PCD ----

namespace {
VOID EFIAPI SetSku(UINTN) {}
EFI_STATUS EFIAPI Set8(CONST EFI_GUID *, UINTN, UINT8) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI Set16(CONST EFI_GUID *, UINTN, UINT16) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI Set32(CONST EFI_GUID *, UINTN, UINT32) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI Set64(CONST EFI_GUID *, UINTN, UINT64) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetPtr(CONST EFI_GUID *, UINTN, UINTN *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetBool(CONST EFI_GUID *, UINTN, BOOLEAN) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI CallbackOnSet(CONST EFI_GUID *, UINTN, EFI_PEI_PCD_PPI_CALLBACK) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI CancelCallback(CONST EFI_GUID *, UINTN, EFI_PEI_PCD_PPI_CALLBACK) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetNextToken(CONST EFI_GUID *, UINTN *) { return EFI_NOT_FOUND; }
EFI_STATUS EFIAPI GetNextTokenSpace(CONST EFI_GUID **) { return EFI_NOT_FOUND; }
}  // namespace

PcdPpi::PcdPpi(Machine &machine, bool generic_bmc_notice, PpiRecorder &recorder)
    : machine_(machine), generic_bmc_notice_(generic_bmc_notice), recorder_(recorder) {
  ppi_.owner = this;
  ppi_.interface = {SetSku,  Get8,    Get16,         Get32,          Get64,        GetPtr,
                    GetBool, GetSize, Set8,          Set16,          Set32,        Set64,
                    SetPtr,  SetBool, CallbackOnSet, CancelCallback, GetNextToken, GetNextTokenSpace};
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                 const_cast<EFI_GUID *>(&kPcdPpiGuid), &ppi_.interface};
}

// The members take no This (EDK II's PCD PEIM finds its database through the HOB list): the producer is
// the PCD PPI of the thread's machine's PPI database, the one its caller located.
PcdPpi &PcdPpi::Current() {
  Machine &machine = *Machine::Current();
  PeiFoundation *foundation = PeiFoundation::FromServices(machine.GetBoard()->PeiServices());
  VOID *interface = nullptr;
  PcdPpi *owner = nullptr;
  for (UINTN i = 0; owner == nullptr && foundation->Locate(&kPcdPpiGuid, i, nullptr, &interface) == EFI_SUCCESS; ++i)
    owner = Record::FromInterface(static_cast<EFI_PEI_PCD_PPI *>(interface));
  return *owner;
}

void PcdPpi::Query(const EFI_GUID *guid, UINTN token, bool known) {
  PcdQuery q{};
  q.guid_null = guid == nullptr;
  if (guid != nullptr) q.token_space = *guid;
  q.token = token;
  q.known = known;
  q.time_ns = machine_.Clock().NowNs();
  recorder_.RecordPcdQuery(q);
}

UINT8 EFIAPI PcdPpi::Get8(CONST EFI_GUID *g, UINTN t) { return Current().Query(g, t, false), 0; }
UINT16 EFIAPI PcdPpi::Get16(CONST EFI_GUID *g, UINTN t) { return Current().Query(g, t, false), 0; }
UINT32 EFIAPI PcdPpi::Get32(CONST EFI_GUID *g, UINTN t) { return Current().Query(g, t, false), 0; }
UINT64 EFIAPI PcdPpi::Get64(CONST EFI_GUID *g, UINTN t) { return Current().Query(g, t, false), 0; }
VOID *EFIAPI PcdPpi::GetPtr(CONST EFI_GUID *g, UINTN t) { return Current().Query(g, t, false), nullptr; }
UINTN EFIAPI PcdPpi::GetSize(CONST EFI_GUID *g, UINTN t) { return Current().Query(g, t, false), 0; }

BOOLEAN EFIAPI PcdPpi::GetBool(CONST EFI_GUID *g, UINTN t) {
  PcdPpi &self = Current();
  bool known = g != nullptr && GuidEqual(*g, kPlatformPcdTokenSpaceGuid) && t == kUseGenericBmcNoticeToken;
  self.Query(g, t, known);
  if (self.machine_.Faults().Check(FaultPoint::kPcdGetBool) != nullptr) return FALSE;
  return known && self.generic_bmc_notice_ ? TRUE : FALSE;
}

}  // namespace sim
