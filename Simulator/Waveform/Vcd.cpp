// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Vcd.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

// Identifier codes of printable ASCII, shortest first.
std::string Code(unsigned index) {
  std::string code;
  do {
    // Digits in base 94, the lowest first. The do loop gives index 0 one character: 0 is "!", 93
    // is "~", and 94 is "!" followed by a double quote.
    code += static_cast<char>('!' + index % 94);
    index /= 94;
  } while (index != 0);
  return code;
}

}  // namespace

VcdWriter::VcdWriter(std::ostream &out, std::string scope, std::string version)
    : out_(out), scope_(std::move(scope)), version_(std::move(version)) {}

VcdWriter::Signal VcdWriter::Wire(const std::string &name, bool initial) {
  // The position in signals_ is both the handle returned and the source of the code, so entries
  // are never removed or reordered.
  signals_.push_back({name, Code(static_cast<unsigned>(signals_.size())), false, initial});
  return static_cast<Signal>(signals_.size() - 1);
}

VcdWriter::Signal VcdWriter::Event(const std::string &name) {
  signals_.push_back({name, Code(static_cast<unsigned>(signals_.size())), true, false});
  return static_cast<Signal>(signals_.size() - 1);
}

// order_ breaks ties in the queue, which alone would not keep the order of changes made at one
// time.
void VcdWriter::Push(Signal signal, uint64_t at_ns, bool level) { pending_.push({at_ns, order_++, signal, level}); }

void VcdWriter::Change(Signal wire, uint64_t at_ns, bool level) { Push(wire, at_ns, level); }

void VcdWriter::Pulse(Signal event, uint64_t at_ns) { Push(event, at_ns, true); }

void VcdWriter::Header() {
  started_ = true;
  out_ << "$version " << version_ << " $end\n$timescale 1ns $end\n$scope module " << scope_ << " $end\n";
  for (const Declared &s : signals_) {
    out_ << "$var " << (s.event ? "event" : "wire") << " 1 " << s.code << ' ' << s.name << " $end\n";
  }
  // stamp_ starts at 0, matching the #0 written here, so changes at time 0 follow the dump without
  // a second timestamp.
  out_ << "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (const Declared &s : signals_) {
    if (!s.event) out_ << (s.level ? '1' : '0') << s.code << '\n';
  }
  out_ << "$end\n";
}

// A change that comes after later ones were written (its caller could not tell in time) is written at
// the last time written: the file stays in time order.
void VcdWriter::Stamp(uint64_t at_ns) {
  if (at_ns > stamp_) {
    stamp_ = at_ns;
    out_ << '#' << at_ns << '\n';
  }
}

void VcdWriter::Flush(uint64_t upto_ns) {
  if (!started_) Header();
  while (!pending_.empty() && pending_.top().at_ns <= upto_ns) {
    const Pending p = pending_.top();
    pending_.pop();
    Declared &s = signals_[p.signal];
    // Compared with the level last written, not the one last queued. Events skip this test, since
    // each pulse carries level 1 and a second would be lost.
    if (!s.event && s.level == p.level) continue;
    Stamp(p.at_ns);
    s.level = p.level;
    out_ << (p.level ? '1' : '0') << s.code << '\n';
    ++changes_;
  }
}

void VcdWriter::Finish(uint64_t end_ns) {
  // The highest limit empties the queue, and writes the header even if nothing was ever flushed.
  Flush(~0ull);
  if (end_ns > stamp_) out_ << '#' << end_ns << '\n';
  out_.flush();
}

}  // namespace sim
