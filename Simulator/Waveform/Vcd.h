// A value change dump (IEEE 1364) written as a run makes it: one-bit wires and events, nanosecond
// timestamps, value changes only. Changes may come out of time order (a UART byte's bits are known when
// the byte is taken, before other lines change): each waits until Flush says nothing earlier can follow.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_WAVEFORM_VCD_H_
#define SIMULATOR_WAVEFORM_VCD_H_

#include <cstdint>
#include <ostream>
#include <queue>
#include <string>
#include <vector>

namespace sim {

class VcdWriter {
 public:
  using Signal = unsigned;

  // scope: the module the signals sit in; version: the $version text.
  VcdWriter(std::ostream &out, std::string scope, std::string version);

  // Declared before the first change.
  Signal Wire(const std::string &name, bool initial);
  Signal Event(const std::string &name);

  void Change(Signal wire, uint64_t at_ns, bool level);  // the same level again writes nothing
  void Pulse(Signal event, uint64_t at_ns);
  // Writes, in time order, every change at or before upto_ns; changes of one time in the order given.
  void Flush(uint64_t upto_ns);
  // Writes the rest, then the end time (at least end_ns): a viewer shows the run to its end.
  void Finish(uint64_t end_ns);

  uint64_t Changes() const { return changes_; }  // value changes written

 private:
  struct Pending {
    uint64_t at_ns;
    uint64_t order;
    Signal signal;
    bool level;
    bool operator>(const Pending &o) const { return at_ns != o.at_ns ? at_ns > o.at_ns : order > o.order; }
  };
  struct Declared {
    std::string name;
    std::string code;
    bool event;
    bool level;  // as last written
  };
  void Push(Signal signal, uint64_t at_ns, bool level);
  void Header();
  void Stamp(uint64_t at_ns);

  std::ostream &out_;
  std::string scope_, version_;
  std::vector<Declared> signals_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending_;
  uint64_t order_ = 0;
  bool started_ = false;
  uint64_t stamp_ = 0;  // the last timestamp written
  uint64_t changes_ = 0;
};

}  // namespace sim

#endif
