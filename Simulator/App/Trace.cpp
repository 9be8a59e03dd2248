// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Trace.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace sim {
namespace {

const char *DeviceName(const Machine &machine, int index) {
  // A negative index means that no device took the access; the upper bound keeps the lookup inside
  // the name list.
  if (index < 0 || index >= static_cast<int>(machine.Buses().DeviceNames().size())) return "-";
  return machine.Buses().DeviceNames()[index].c_str();
}

}  // namespace

// Each record method asks here first and counts its line afterwards. With a limit of 3, the third
// line brings lines_ to 3, the fourth record writes the cut note with its own time, and later ones
// write nothing.
bool TraceWriter::Room(uint64_t ns) {
  if (lines_ < limit_) return true;
  if (!cut_) {
    cut_ = true;
    const std::string note = "trace cut here after " + std::to_string(limit_) + " lines; the run went on";
    // Goes straight to Line without raising lines_, so the note is not in the count.
    Line(ns, note.c_str());
  }
  return false;
}

void TraceWriter::Line(uint64_t ns, const char *text) {
  char stamp[32];
  // 1234567 ns prints as 1234.567 us. The %03u keeps leading zeros: 1005 ns is 1.005, not 1.5.
  std::snprintf(stamp, sizeof(stamp), "%10" PRIu64 ".%03u us  ", ns / 1000, static_cast<unsigned>(ns % 1000));
  out_ << stamp << text << '\n';
}

void TraceWriter::Port(const Machine &machine, const PortAccess &a) {
  if (!Room(a.time_ns)) return;
  char text[192];
  // The value takes two hex digits per byte of width: 10 shows as 0x0A at width 1 and as
  // 0x0000000A at width 4.
  std::snprintf(text, sizeof(text), "io    %-3s 0x%04X/%u %s 0x%0*X  %s", a.write ? "out" : "in",
                static_cast<unsigned>(a.port), static_cast<unsigned>(a.width), a.write ? "<-" : "->", a.width * 2,
                static_cast<unsigned>(a.value), DeviceName(machine, a.device));
  Line(a.time_ns, text);
  ++lines_;
}

void TraceWriter::Mmio(const Machine &machine, const MmioAccess &a) {
  if (!Room(a.time_ns)) return;
  char text[192];
  // Here an access with no device is shown as "memory", where a port access would show "-".
  std::snprintf(text, sizeof(text), "mmio  %-3s 0x%08X/%u %s 0x%0*X  %s", a.write ? "wr" : "rd",
                static_cast<unsigned>(a.address), static_cast<unsigned>(a.width), a.write ? "<-" : "->", a.width * 2,
                static_cast<unsigned>(a.value), a.device < 0 ? "memory" : DeviceName(machine, a.device));
  Line(a.time_ns, text);
  ++lines_;
}

// "skip  640 rounds of in 0x0408/4": the rounds' primitives but pauses, in their order, named as their
// lines are (the reads and writes of ports and MMIO, which the rounds' lines would have been) or as the
// instruction (rdtsc, sidt, pushfd, cli/sti, int3), which has no line.
void TraceWriter::Skip(const Machine &, const SkipRecord &skip) {
  // A skip is one line against the limit, however many rounds it stands for.
  if (!Room(skip.time_ns)) return;
  using Prim = Clock::Prim;
  // A growing string rather than the fixed buffer of the other methods, since a round may hold any
  // number of primitives.
  std::string text = "skip  " + std::to_string(skip.rounds) + " rounds of ";
  for (uint32_t i = 0; i < skip.length; ++i) {
    const Clock::RoundPrimitive &p = skip.round[i];
    char part[40];
    const unsigned width = p.width;
    switch (p.prim) {
      case Prim::io_read:
      case Prim::io_write:
        // Ports are 16 bits wide, so only the low half of the key is printed; the MMIO case below
        // prints 32 bits.
        std::snprintf(part, sizeof(part), "%s 0x%04X/%u", p.prim == Prim::io_read ? "in" : "out", p.key & 0xFFFFu,
                      width);
        break;
      case Prim::mmio_read:
      case Prim::mmio_write:
        std::snprintf(part, sizeof(part), "%s 0x%08X/%u", p.prim == Prim::mmio_read ? "rd" : "wr",
                      static_cast<unsigned>(p.key), width);
        break;
      case Prim::tsc: std::snprintf(part, sizeof(part), "rdtsc"); break;
      default: {
        static const char *const kOther[] = {"sidt", "pushfd", "cli/sti", "int3"};
        // For these primitives the key picks the name: 2 gives "cli/sti". The bound is tested
        // before indexing, and a key of 4 or more prints "cpu".
        std::snprintf(part, sizeof(part), "%s", p.key < 4 ? kOther[p.key] : "cpu");
      }
    }
    if (i != 0) text += ", ";
    text += part;
  }
  Line(skip.time_ns, text.c_str());
  ++lines_;
}

void TraceWriter::Pei(const Machine &, const PeiCall &call) {
  if (!Room(call.time_ns)) return;
  char text[192];
  // The length goes in with %.*s, so the name needs no terminating NUL.
  std::snprintf(text, sizeof(text), "pei   %.*s -> %s", static_cast<int>(call.name.size()), call.name.data(),
                StatusName(call.status).c_str());
  Line(call.time_ns, text);
  ++lines_;
}

void TraceWriter::Nvram(const Machine &, const NvramPpiCall &call) {
  if (!Room(call.time_ns)) return;
  char text[192];
  // The point supplies the name of the call, so one format serves every NVRAM PPI function. The
  // note on the buffer appears only when the caller passed a null one.
  std::snprintf(text, sizeof(text), "ppi   %s offset 0x%X size %u count %u%s -> %s", FaultPointTraceName(call.point),
                static_cast<unsigned>(call.offset), static_cast<unsigned>(call.size), static_cast<unsigned>(call.count),
                call.buffer_null ? " buffer NULL" : "", StatusName(call.status).c_str());
  Line(call.time_ns, text);
  ++lines_;
}

void TraceWriter::ScanChain(const Machine &, const ScanChainCall &call) {
  if (!Room(call.time_ns)) return;
  char text[192];
  // The three numbers in brackets are the call's arguments in the order of the record's fields;
  // the value and the status follow them.
  std::snprintf(text, sizeof(text), "ppi   %s (%u, %u, %u) value %u -> %s", FaultPointTraceName(call.point),
                static_cast<unsigned>(call.zero), static_cast<unsigned>(call.first), static_cast<unsigned>(call.second),
                static_cast<unsigned>(call.value), StatusName(call.status).c_str());
  Line(call.time_ns, text);
  ++lines_;
}

}  // namespace sim
