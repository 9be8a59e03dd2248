// What the simulated platform records while module code runs. Tests and reports read these; none of
// them depends on which library instance produced the entry.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_RECORDS_H_
#define SIMULATOR_CORE_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <Uefi/UefiBaseType.h>

#include "FaultPoint.h"

namespace sim {

struct PortAccess {
  uint64_t time_ns;
  uint16_t port;
  uint8_t width;  // 1, 2 or 4
  bool write;
  uint32_t value;
  int device;  // index into Machine::DeviceNames(), -1 when no device claims the port
};

struct MmioAccess {
  uint64_t time_ns;
  uint32_t address;
  uint8_t width;
  bool write;
  uint32_t value;
  int device;  // -1: plain memory
};

struct IoStats {
  uint64_t reads = 0;
  uint64_t writes = 0;
};

struct StatusCodeRecord {
  uint32_t type;
  uint32_t value;
  uint32_t instance;
  bool has_caller;
  EFI_GUID caller;
  // The data as passed: HeaderSize + Size bytes, or the whole record for a type of fixed size (the
  // platform error event: 32 bytes); empty when Data was NULL.
  std::vector<uint8_t> data;
  uint64_t time_ns;
};

struct DebugMessage {
  uint32_t level;
  std::string text;
};

struct AssertionRecord {
  std::string file;
  uint32_t line;
  std::string expression;
};

struct PeiCall {
  // "InstallPpi", "LocatePpi:NvramAccess", "ReportStatusCode", ...: always static text, so that recording
  // the many service calls of a run allocates nothing.
  std::string_view name;
  uint64_t time_ns;
  EFI_STATUS status;
};

struct NvramPpiCall {
  std::string op;  // "Read" or "WriteRepeat"
  uint32_t offset;
  uint32_t size;
  uint32_t count;  // 1 for Read
  bool buffer_null;
  EFI_STATUS status;
  uint64_t time_ns;
  FaultPoint point = FaultPoint::kNvramRead;  // names the call in the trace
};

struct ScanChainCall {
  std::string op;  // "GpoRead" or "GpoWrite"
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

struct Outcome {
  enum Kind { completed, dead_loop, hung, fault };
  Kind kind = completed;
  // "completed", "dead loop at t=... us", "hung: polling port 0x3FD at t=... us", and for a built image
  // run on an emulated CPU "the image faulted: read of unmapped address 0x00000018 at t=... us"
  std::string text;
};

// One send through the simulated consumer module.
struct SendRecord {
  uint16_t type;
  uint16_t length;
  bool located;       // the log PPI was found
  EFI_STATUS status;  // CricSend's result, or LocatePpi's status when not located
  uint32_t polls;     // GPO reads made during the call
  uint64_t duration_ns;
  Outcome outcome;
};

}  // namespace sim

#endif
