// What the platform's PPIs and the management processor record while module code runs: every call into
// the NVRAM and scan chain PPIs, the PCD queries and the messages the processor took, and the trace
// sink that sees the PPI calls as they return.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_PEI_PPI_RECORDS_H_
#define SIMULATOR_PEI_PPI_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <Uefi/UefiBaseType.h>

#include "Simulator/Core/FaultPoint.h"

namespace sim {

class Clock;
class Machine;

struct NvramPpiCall {
  std::string_view op;  // "Read" or "WriteRepeat": static text, so a record allocates nothing
  uint32_t offset;
  uint32_t size;
  uint32_t count;  // 1 for Read
  bool buffer_null;
  EFI_STATUS status;
  uint64_t time_ns;
  FaultPoint point = FaultPoint::kNvramRead;  // names the call in the trace
};

struct ScanChainCall {
  std::string_view op;  // "GpoRead" or "GpoWrite": static text
  uint32_t zero;
  uint32_t first;
  uint32_t second;
  uint8_t value;  // byte written, or byte stored by the read
  bool data_null;
  EFI_STATUS status;
  uint64_t time_ns;
  FaultPoint point = FaultPoint::kGpoRead;  // names the call in the trace
};

// One message as the management processor took it from the mailbox.
struct MpMessage {
  uint16_t type;
  uint16_t length;
  std::vector<uint8_t> data;  // min(length, 512) bytes
  bool malformed;             // length > 512 or non-zero bytes after the data
  uint64_t time_ns;
};

struct PcdQuery {
  EFI_GUID token_space;
  bool guid_null;
  uint32_t token;
  bool known;
  uint64_t time_ns;
};

// Calls each log of PPI calls keeps; later ones are only counted (DroppedCalls), so a run of many sends
// to a slow processor, thousands of GPO polls each, stays within a few MB. The trace sees every call.
constexpr size_t kPpiCallLogLimit = 100'000;

// Takes each PPI call when it returns, after the accesses it made (the machine's TraceSink has those).
class PpiTraceSink {
 public:
  virtual ~PpiTraceSink() = default;
  virtual void Nvram(const Machine &machine, const NvramPpiCall &call) = 0;
  virtual void ScanChain(const Machine &machine, const ScanChainCall &call) = 0;
};

class PpiRecorder {
 public:
  // Every record disturbs the machine's clock (Clock::Disturb): no round of primitives spans a call.
  PpiRecorder(const Machine &machine, Clock &clock, PpiTraceSink *trace);
  ~PpiRecorder();
  PpiRecorder(const PpiRecorder &) = delete;
  PpiRecorder &operator=(const PpiRecorder &) = delete;

  const std::vector<NvramPpiCall> &NvramCalls() const { return nvram_calls_; }
  const std::vector<ScanChainCall> &ScanChainCalls() const { return scan_calls_; }
  const std::vector<MpMessage> &MpReceived() const { return mp_received_; }
  const std::vector<PcdQuery> &PcdQueries() const { return pcd_queries_; }
  uint64_t DroppedCalls() const { return dropped_calls_; }  // NVRAM and scan chain calls past the limit
  void Clear();

  void RecordNvramCall(const NvramPpiCall &call);
  void RecordScanCall(const ScanChainCall &call);
  // A message to fill in and hand to RecordMpMessage, its data buffer one that Clear() kept.
  MpMessage BlankMpMessage();
  void RecordMpMessage(MpMessage message);
  void RecordPcdQuery(const PcdQuery &query);

 private:
  const Machine &machine_;
  Clock &clock_;
  PpiTraceSink *trace_;  // not owned; may be null
  std::vector<NvramPpiCall> nvram_calls_;
  std::vector<ScanChainCall> scan_calls_;
  std::vector<MpMessage> mp_received_;
  std::vector<PcdQuery> pcd_queries_;
  uint64_t dropped_calls_ = 0;
  std::vector<std::vector<uint8_t>> spare_data_;  // the data buffers of cleared messages
};

}  // namespace sim

#endif
