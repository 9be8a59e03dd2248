// The platform trace: every port and MMIO access, every PEI service call and every call into the
// platform PPIs, in order, one line each with the platform time.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_APP_TRACE_H_
#define SIMULATOR_APP_TRACE_H_

#include <cstdint>
#include <ostream>

#include "Simulator/Core/Machine.h"
#include "Simulator/Pei/PpiRecords.h"

namespace sim {

// Lines the trace of one run may have: the hung scenario's has about 800,000, a hung one with the UART
// at 1200 baud almost 5 million (340 MB); the UART at 50 baud would make 24 times as many.
constexpr uint64_t kTraceLineLimit = 5'000'000;

// Writes each line as the machine and its board report it (MachineConfig::trace, BoardConfig::trace),
// nothing kept in memory. After
// line_limit lines it writes one line saying the trace was cut there, and nothing more.
class TraceWriter final : public TraceSink, public PpiTraceSink {
 public:
  explicit TraceWriter(std::ostream &out, uint64_t line_limit = kTraceLineLimit) : out_(out), limit_(line_limit) {}

  void Port(const Machine &machine, const PortAccess &a) override;
  void Mmio(const Machine &machine, const MmioAccess &a) override;
  void Pei(const Machine &machine, const PeiCall &call) override;
  void Skip(const Machine &machine, const SkipRecord &skip) override;
  void Nvram(const Machine &machine, const NvramPpiCall &call) override;
  void ScanChain(const Machine &machine, const ScanChainCall &call) override;

  uint64_t Lines() const { return lines_; }  // written, not counting the one that says it was cut
  bool Cut() const { return cut_; }

 private:
  bool Room(uint64_t ns);
  void Line(uint64_t ns, const char *text);

  std::ostream &out_;
  uint64_t limit_;
  uint64_t lines_ = 0;
  bool cut_ = false;
};

}  // namespace sim

#endif
