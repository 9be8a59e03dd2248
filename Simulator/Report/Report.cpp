// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Report.h"

#include <cstdio>

#include "Platform/Kit/CricMap.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Devices/Uart16550.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Simulator/Pei/Guids.h"

namespace sim {

std::string Hex32(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string DebugLevelNames(uint32_t level) {
  static const struct {
    uint32_t bit;
    const char *name;
  } kLevels[] = {{0x80000000u, "ERROR"},   {0x00000002, "WARN"}, {0x00000004, "LOAD"},
                 {0x00000008, "FS"},       {0x00000040, "INFO"}, {0x00000080, "DISPATCH"},
                 {0x00000100, "VARIABLE"}, {0x00004000, "NET"},  {0x00400000, "VERBOSE"}};
  std::string names;
  uint32_t rest = level;
  for (const auto &l : kLevels) {
    if ((level & l.bit) == 0) continue;
    names += (names.empty() ? "" : "|") + std::string(l.name);
    rest &= ~l.bit;
  }
  if (rest != 0 || names.empty()) names += (names.empty() ? "" : "|") + Hex32(rest);
  return names;
}

std::string EscapeSerial(const std::vector<uint8_t> &bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    if (b == '\n' || (b >= 0x20 && b < 0x7F && b != '\\')) {
      text += static_cast<char>(b);
    } else if (b == '\\') {
      text += "\\\\";
    } else if (b == '\r') {
      text += "\\r";
    } else if (b == '\t') {
      text += "\\t";
    } else {
      char esc[8];
      std::snprintf(esc, sizeof(esc), "\\x%02X", b);
      text += esc;
    }
  }
  return text;
}

nlohmann::json BuildReport(const Scenario &scenario, const ScenarioRun &run, const Machine &machine,
                           const std::vector<ExpectFailure> &failures) {
  using nlohmann::json;
  json report;
  report["scenario"] = scenario.name;
  report["description"] = scenario.description;
  report["entry_status"] = StatusName(run.entry_status);
  report["ppi_installed"] = sim::BoardOf(machine).PpiInstalled(kLogKelPpiGuid);
  report["cric_region"] = HexBytes(machine.Memory().NvramBytes(kit::kCricRegionOffset, kit::kCricRegionSize));

  json events = json::array();
  for (const StatusCodeRecord &code : machine.Recorder().StatusCodes()) {
    events.push_back({{"type", Hex32(code.type)},
                      {"value", Hex32(code.value)},
                      {"instance", Hex32(code.instance)},
                      {"caller", code.has_caller ? json(GuidText(code.caller)) : json(nullptr)},
                      {"data", HexBytes(code.data)}});
  }
  report["events"] = events;

  json debug_log = json::array();
  for (const DebugMessage &message : machine.Recorder().DebugLog())
    debug_log.push_back(
        {{"level", Hex32(message.level)}, {"levels", DebugLevelNames(message.level)}, {"text", message.text}});
  report["debug_log"] = debug_log;

  json assertions = json::array();
  for (const AssertionRecord &a : machine.Recorder().Assertions())
    assertions.push_back({{"file", a.file}, {"line", a.line}, {"expression", a.expression}});
  report["assertions"] = assertions;

  report["platform_time_us"] = machine.Clock().NowNs() / 1000;
  report["platform_time_ns"] = machine.Clock().NowNs();

  json sends = json::array();
  for (const SendRecord &s : machine.Recorder().Sends()) {
    sends.push_back({{"type", s.type},
                     {"located", s.located},
                     {"length", s.length},
                     {"status", SendResultName(s)},
                     {"polls", s.polls},
                     {"platform_us", s.duration_ns / 1000},
                     {"platform_ns", s.duration_ns}});
  }
  report["sends"] = sends;

  json received = json::array();
  for (const MpMessage &m : sim::BoardOf(machine).Calls().MpReceived()) {
    json entry = {{"type", m.type}, {"length", m.length}, {"data", HexBytes(m.data)}};
    if (m.malformed) entry["malformed"] = true;
    received.push_back(entry);
  }
  report["mp_received"] = received;

  report["cric_status"] = HexBytes(machine.Memory().NvramBytes(kit::kInterfaceStatusOffset, kit::kInterfaceStatusSize));
  report["mailbox"] = HexBytes(machine.Memory().NvramBytes(kit::kMailboxOffset, kit::kMailboxSize));

  json screen = json::array();
  for (int row = 0; row < 25; ++row) screen.push_back(machine.Memory().ScreenRow(row));
  report["screen"] = screen;
  report["cursor"] = machine.Memory().Vga().cursor;
  // Per UART, as each one sent them; the platform's int3 traps; accesses by device.
  json by_port = json::object();
  for (const Uart16550 *uart : {sim::BoardOf(machine).Diagnostics().com1, sim::BoardOf(machine).Diagnostics().com2}) {
    char port[8];
    std::snprintf(port, sizeof(port), "0x%03X", uart->Base());
    by_port[port] = EscapeSerial(uart->Sent());
  }
  report["serial"] = by_port;
  json breakpoints = json::array();
  for (uint64_t at : machine.Recorder().Breakpoints()) breakpoints.push_back(at / 1000);
  report["breakpoints"] = machine.Recorder().Breakpoints().size();
  report["breakpoints_us"] = breakpoints;
  json io_stats = json::object();
  for (const auto &[device, stats] : machine.Buses().IoStatistics())
    io_stats[device] = {{"reads", stats.reads}, {"writes", stats.writes}};
  report["io_stats"] = io_stats;
  report["outcome"] = run.outcome.text;

  json failed = json::array();
  for (const ExpectFailure &f : failures) {
    json item = {{"key", f.key}, {"line", f.line}, {"expected", f.expected}, {"actual", f.actual}};
    if (!f.message.empty()) item["message"] = f.message;
    failed.push_back(std::move(item));
  }
  report["expect"] = {{"present", !scenario.expect.Empty()}, {"failures", failed}};
  return report;
}

}  // namespace sim
