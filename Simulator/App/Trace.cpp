#include "Trace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "Simulator/Core/Machine.h"

namespace sim {
namespace {

std::string DeviceName(const Machine &machine, int index) {
  if (index < 0 || index >= static_cast<int>(machine.DeviceNames().size())) return "-";
  return machine.DeviceNames()[index];
}

void Line(std::ostream &out, uint64_t ns, const char *text) {
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "%10" PRIu64 ".%03u us  ", ns / 1000, static_cast<unsigned>(ns % 1000));
  out << stamp << text << '\n';
}

}  // namespace

void WriteTrace(const Machine &machine, std::ostream &out) {
  // Each log is in time order by itself; a stable sort of all of them keeps, at equal times, accesses
  // ahead of the service or PPI call that made them (calls are logged when they return).
  std::vector<std::pair<uint64_t, std::string>> lines;
  lines.reserve(machine.PortLog().size() + machine.MmioLog().size() + machine.PeiCalls().size());
  char text[192];
  for (const PortAccess &a : machine.PortLog()) {
    std::snprintf(text, sizeof(text), "io    %-3s 0x%04X/%u %s 0x%0*X  %s", a.write ? "out" : "in",
                  static_cast<unsigned>(a.port), static_cast<unsigned>(a.width), a.write ? "<-" : "->", a.width * 2,
                  static_cast<unsigned>(a.value), DeviceName(machine, a.device).c_str());
    lines.emplace_back(a.time_ns, text);
  }
  for (const MmioAccess &a : machine.MmioLog()) {
    std::snprintf(text, sizeof(text), "mmio  %-3s 0x%08X/%u %s 0x%0*X  %s", a.write ? "wr" : "rd",
                  static_cast<unsigned>(a.address), static_cast<unsigned>(a.width), a.write ? "<-" : "->",
                  a.width * 2, static_cast<unsigned>(a.value),
                  a.device < 0 ? "memory" : DeviceName(machine, a.device).c_str());
    lines.emplace_back(a.time_ns, text);
  }
  for (const PeiCall &call : machine.PeiCalls()) {
    std::snprintf(text, sizeof(text), "pei   %s -> %s", call.name.c_str(), StatusName(call.status).c_str());
    lines.emplace_back(call.time_ns, text);
  }
  for (const NvramPpiCall &call : machine.NvramPpiCalls()) {
    std::snprintf(text, sizeof(text), "ppi   NvramAccess.%s offset 0x%X size %u count %u%s -> %s", call.op.c_str(),
                  static_cast<unsigned>(call.offset), static_cast<unsigned>(call.size),
                  static_cast<unsigned>(call.count), call.buffer_null ? " buffer NULL" : "",
                  StatusName(call.status).c_str());
    lines.emplace_back(call.time_ns, text);
  }
  for (const ScanChainCall &call : machine.ScanChainCalls()) {
    std::snprintf(text, sizeof(text), "ppi   ScanChain.%s (%u, %u, %u) value %u -> %s", call.op.c_str(),
                  static_cast<unsigned>(call.zero), static_cast<unsigned>(call.first),
                  static_cast<unsigned>(call.second), static_cast<unsigned>(call.value),
                  StatusName(call.status).c_str());
    lines.emplace_back(call.time_ns, text);
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &[ns, line] : lines) Line(out, ns, line.c_str());
}

}  // namespace sim
