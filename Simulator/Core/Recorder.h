// What a machine keeps of a run: the records of every service call, message and send, the port and
// MMIO access logs (bounded; what passes the bound is only counted), the trace sink that sees every
// access and call as it happens, and the status code listeners.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_RECORDER_H_
#define SIMULATOR_CORE_RECORDER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "Records.h"

namespace sim {

class Machine;

// Takes every access and PEI service call as it happens, in the order it happens (each call when it
// returns, after the accesses it made): the --trace file is written through one, so a trace of any
// length needs no memory.
// Rounds of a polling loop the clock moved over, ending at time_ns; round: its primitives but pauses.
struct SkipRecord {
  uint64_t time_ns;
  uint64_t rounds;
  const Clock::RoundPrimitive *round;
  uint32_t length;
};

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Port(const Machine &machine, const PortAccess &access) = 0;
  virtual void Mmio(const Machine &machine, const MmioAccess &access) = 0;
  virtual void Pei(const Machine &machine, const PeiCall &call) = 0;
  // Rounds of a polling loop that the clock moved over instead of running them (one line for all).
  virtual void Skip(const Machine &, const SkipRecord &) {}
};

using StatusCodeListener = std::function<void(const StatusCodeRecord &)>;
// Turns a kept status code into the text of its debug message; run only when the debug log is read.
using DebugTextDecoder = std::string (*)(const StatusCodeRecord &);

// PEI service calls the log keeps; later ones are only counted (DroppedPeiCalls): a slow processor
// polled thousands of times a send would otherwise cost tens of MB per thousand sends.
constexpr size_t kPeiCallLogLimit = 100'000;

class Recorder {
 public:
  struct Options {
    bool record_accesses = true;       // keep the access logs at all
    uint32_t access_log_limit = 0;     // entries both logs keep together
    TraceSink *trace = nullptr;        // not owned
    const Machine *machine = nullptr;  // what the trace sink is told the records come from
    // Told of every record but the access logs' (Clock::Disturb): no round of primitives spans one.
    Clock *clock = nullptr;
  };
  explicit Recorder(Options options);
  ~Recorder();
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;

  const std::vector<StatusCodeRecord> &StatusCodes() const { return status_codes_; }
  const std::vector<DebugMessage> &DebugLog() const {
    if (!later_.empty()) DecodeLater();
    return debug_log_;
  }
  const std::vector<AssertionRecord> &Assertions() const { return assertions_; }
  const std::vector<uint8_t> &Serial() const { return serial_; }
  const std::vector<PortAccess> &PortLog() const { return port_log_; }
  const std::vector<MmioAccess> &MmioLog() const { return mmio_log_; }
  uint64_t DroppedAccesses() const { return dropped_accesses_; }
  const std::vector<PeiCall> &PeiCalls() const { return pei_calls_; }
  uint64_t DroppedPeiCalls() const { return dropped_pei_calls_; }
  const std::vector<uint64_t> &Breakpoints() const { return breakpoints_; }
  const std::vector<SendRecord> &Sends() const { return sends_; }
  void Clear();  // every record; listeners and options stay

  // Whether LogPort and LogMmio keep or pass on anything: without, a primitive need not build its record.
  bool LogsAccesses() const { return options_.trace != nullptr || options_.record_accesses; }
  void LogPort(const PortAccess &access) {
    if (options_.trace != nullptr) options_.trace->Port(*options_.machine, access);
    if (options_.record_accesses && !AccessLogFull()) port_log_.push_back(access);
  }
  void LogMmio(const MmioAccess &access) {
    if (options_.trace != nullptr) options_.trace->Mmio(*options_.machine, access);
    if (options_.record_accesses && !AccessLogFull()) mmio_log_.push_back(access);
  }
  bool Traces() const { return options_.trace != nullptr; }
  void LogSkip(const SkipRecord &skip) {
    if (options_.trace != nullptr) options_.trace->Skip(*options_.machine, skip);
  }

  void AddStatusCodeListener(StatusCodeListener listener) { listeners_.push_back(std::move(listener)); }
  // A record to fill in and hand to RecordStatusCode: its data buffer is one that Clear() kept, so a
  // machine that runs again records its status codes without allocating.
  StatusCodeRecord BlankStatusCode();
  // Kept first, then handed to every listener.
  void RecordStatusCode(StatusCodeRecord record);
  void RecordDebugMessage(uint32_t level, std::string text) {
    Disturb();
    debug_log_.push_back({level, std::move(text)});
  }
  // A listener's message from the status code it is being told of, its text decoded from that kept
  // record when the log is first read: most runs never read it. The decoder must give then what it
  // would give now.
  void RecordDebugMessageLater(uint32_t level, DebugTextDecoder decode) {
    Disturb();
    later_.push_back({debug_log_.size(), telling_, decode});
    debug_log_.push_back({level, {}});
  }
  void RecordAssertion(std::string file, uint32_t line, std::string expression) {
    Disturb();
    assertions_.push_back({std::move(file), line, std::move(expression)});
  }
  // The same from the record's own characters, copied into strings that Clear() kept.
  void RecordAssertionCopy(std::string_view file, uint32_t line, std::string_view expression);
  void AppendSerial(const uint8_t *bytes, size_t count) {
    Disturb();
    if (serial_.capacity() == 0) serial_.reserve(256);  // once, not a doubling per few bytes
    serial_.insert(serial_.end(), bytes, bytes + count);
  }
  void RecordPeiCall(const char *name, uint64_t time_ns, EFI_STATUS status);
  void RecordBreakpoint(uint64_t time_ns) {
    Disturb();
    breakpoints_.push_back(time_ns);
  }
  void RecordSend(const SendRecord &send) {
    Disturb();
    sends_.push_back(send);
  }

 private:
  void Disturb() {
    if (options_.clock != nullptr) options_.clock->Record();
  }
  bool AccessLogFull() {
    if (port_log_.size() + mmio_log_.size() < options_.access_log_limit) return false;
    ++dropped_accesses_;
    return true;
  }

  struct Later {
    size_t message;      // in debug_log_
    size_t status_code;  // in status_codes_
    DebugTextDecoder decode;
  };
  void DecodeLater() const;
  static void CopyInto(StatusCodeRecord &slot, StatusCodeRecord &record);

  Options options_;
  std::vector<StatusCodeListener> listeners_;
  std::vector<StatusCodeRecord> status_codes_;
  size_t telling_ = 0;  // the status code the listeners are being told of
  // What the listeners are told of, one slot per depth of nested reports: a copy that stays put while
  // they add records (a deque: a deeper slot moves none above it), in storage reused from one report to
  // the next.
  std::deque<StatusCodeRecord> told_;
  size_t telling_depth_ = 0;
  std::vector<std::vector<uint8_t>> spare_data_;  // the data buffers of cleared records
  std::vector<std::string> spare_text_;           // the strings of cleared assertions
  size_t most_status_codes_ = 0;                  // the most records and assertions a cleared run had
  size_t most_assertions_ = 0;
  // Filled in by DebugLog(), which is const to its readers.
  mutable std::vector<DebugMessage> debug_log_;
  mutable std::vector<Later> later_;
  std::vector<AssertionRecord> assertions_;
  std::vector<uint8_t> serial_;
  std::vector<PortAccess> port_log_;
  std::vector<MmioAccess> mmio_log_;
  uint64_t dropped_accesses_ = 0;
  std::vector<PeiCall> pei_calls_;
  uint64_t dropped_pei_calls_ = 0;
  std::vector<uint64_t> breakpoints_;
  std::vector<SendRecord> sends_;
};

}  // namespace sim

#endif
