// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Report.h"

#include <cstdio>
#include <utility>

#include "Kit/CricMap.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Devices/Uart16550.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Simulator/Pei/Guids.h"

namespace sim {

// Always ten characters, zero-padded; with the terminating null that takes 11 of the 12 bytes.
std::string Hex32(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  return text;
}

// Names come out in table order, not bit order: 0x80000042 gives "ERROR|WARN|INFO".
std::string DebugLevelNames(uint32_t level) {
  static const struct {
    uint32_t bit;
    const char *name;
  } kLevels[] = {{0x80000000u, "ERROR"},   {0x00000002, "WARN"}, {0x00000004, "LOAD"},
                 {0x00000008, "FS"},       {0x00000040, "INFO"}, {0x00000080, "DISPATCH"},
                 {0x00000100, "VARIABLE"}, {0x00004000, "NET"},  {0x00400000, "VERBOSE"}};
  std::string names;
  // Bits not yet named. What is left after the loop is printed in hex, so no bit gets lost:
  // 0x80000001 gives "ERROR|0x00000001", and level 0 gives "0x00000000" instead of an empty
  // string.
  uint32_t rest = level;
  for (const auto &l : kLevels) {
    if ((level & l.bit) == 0) continue;
    names += (names.empty() ? "" : "|") + std::string(l.name);
    rest &= ~l.bit;
  }
  if (rest != 0 || names.empty()) names += (names.empty() ? "" : "|") + Hex32(rest);
  return names;
}

// The result is pure ASCII whatever the UART sent, which matters because nlohmann's dump() by
// default throws on strings that are not valid UTF-8. A backslash is doubled so that a sent "\r"
// in two characters differs from a carriage return.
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
      // Four characters and a null, so esc has room. Byte 0x1B becomes \x1B.
      std::snprintf(esc, sizeof(esc), "\\x%02X", b);
      text += esc;
    }
  }
  return text;
}

// %03X sets a minimum width, so a four-digit base is not cut: 0x12F8 needs seven bytes with the
// null and still fits in port.
std::string UartName(uint16_t base) {
  char port[8];
  std::snprintf(port, sizeof(port), "0x%03X", base);
  return port;
}

// Gathers the results from four places: the scenario, the run, the machine's Recorder and the
// board. r.image is not set here; a caller that ran a built image has to fill it in, or ReportJson
// leaves out "image".
RunReport MakeReport(const Scenario &scenario, const ScenarioRun &run, const Machine &machine,
                     const std::vector<ExpectFailure> &failures) {
  const PlatformBoard &board = BoardOf(machine);
  const Recorder &records = machine.Recorder();
  const MemoryMap &memory = machine.Memory();
  RunReport r;
  r.scenario = scenario.name;
  r.description = scenario.description;
  r.entry_status = run.entry_status;
  r.ppi_installed = board.PpiInstalled(kLogKelPpiGuid);
  r.outcome = run.outcome.text;
  r.platform_time_ns = machine.Clock().NowNs();
  // This region covers the status and mailbox read next, so the same bytes appear twice in the
  // report.
  r.cric_region = memory.NvramBytes(kit::kCricRegionOffset, kit::kCricRegionSize);
  r.cric_status = memory.NvramBytes(kit::kInterfaceStatusOffset, kit::kInterfaceStatusSize);
  r.mailbox = memory.NvramBytes(kit::kMailboxOffset, kit::kMailboxSize);
  r.events = records.StatusCodes();
  r.debug_log = records.DebugLog();
  r.assertions = records.Assertions();
  r.sends = records.Sends();
  // These come from the board's call records, not from the Recorder that supplies the lists above.
  r.mp_received = board.Calls().MpReceived();
  for (int row = 0; row < 25; ++row) r.screen.push_back(memory.ScreenRow(row));
  r.cursor = memory.Vga().cursor;
  // Both UART pointers must be set, as they are dereferenced unchecked. A UART that sent nothing
  // still gets an entry, with no bytes.
  for (const Uart16550 *uart : {board.Diagnostics().com1, board.Diagnostics().com2})
    r.serial[uart->Base()] = uart->Sent();
  r.breakpoints_ns = records.Breakpoints();
  r.io_stats = machine.Buses().IoStatistics();
  // Lets a reader tell a scenario without expectations from one whose expectations were all met;
  // failures is empty in both cases.
  r.expect_present = !scenario.expect.Empty();
  r.failures = failures;
  return r;
}

// nlohmann::json keeps object keys sorted by default, so the order of the assignments below does
// not set the order in the output. Arrays do keep the order of the run's records.
nlohmann::json ReportJson(const RunReport &r) {
  using nlohmann::json;
  json report;
  report["scenario"] = r.scenario;
  report["description"] = r.description;
  report["entry_status"] = StatusName(r.entry_status);
  report["ppi_installed"] = r.ppi_installed;
  report["cric_region"] = HexBytes(r.cric_region);

  json events = json::array();
  for (const StatusCodeRecord &code : r.events) {
    // A braced list whose items are all pairs starting with a string becomes a JSON object. Adding
    // an item of another shape would turn the whole record into an array. "caller" is null when
    // the record has none, so it cannot be mistaken for an all-zero GUID.
    events.push_back({{"type", Hex32(code.type)},
                      {"value", Hex32(code.value)},
                      {"instance", Hex32(code.instance)},
                      {"caller", code.has_caller ? json(GuidText(code.caller)) : json(nullptr)},
                      {"data", HexBytes(code.data)}});
  }
  // Moved to avoid a deep copy; the local array is not used again.
  report["events"] = std::move(events);

  json debug_log = json::array();
  for (const DebugMessage &message : r.debug_log)
    debug_log.push_back(
        {{"level", Hex32(message.level)}, {"levels", DebugLevelNames(message.level)}, {"text", message.text}});
  report["debug_log"] = std::move(debug_log);

  json assertions = json::array();
  for (const AssertionRecord &a : r.assertions)
    assertions.push_back({{"file", a.file}, {"line", a.line}, {"expression", a.expression}});
  report["assertions"] = std::move(assertions);

  // Integer division drops the remainder: 1999 ns is reported as 1 us. The exact value follows
  // under its own key, as it does for each send.
  report["platform_time_us"] = r.platform_time_ns / 1000;
  report["platform_time_ns"] = r.platform_time_ns;

  json sends = json::array();
  for (const SendRecord &s : r.sends) {
    sends.push_back({{"type", s.type},
                     {"located", s.located},
                     {"length", s.length},
                     {"status", SendResultName(s)},
                     {"polls", s.polls},
                     {"platform_us", s.duration_ns / 1000},
                     {"platform_ns", s.duration_ns}});
  }
  report["sends"] = std::move(sends);

  json received = json::array();
  for (const MpMessage &m : r.mp_received) {
    // "length" is what the message claimed and may exceed the data: a length of 600 comes with 512
    // bytes.
    json entry = {{"type", m.type}, {"length", m.length}, {"data", HexBytes(m.data)}};
    // Present only when true, so a consumer must read a missing key as false.
    if (m.malformed) entry["malformed"] = true;
    received.push_back(std::move(entry));
  }
  report["mp_received"] = std::move(received);

  report["cric_status"] = HexBytes(r.cric_status);
  report["mailbox"] = HexBytes(r.mailbox);
  report["screen"] = r.screen;
  report["cursor"] = r.cursor;
  // Per UART, as each one sent them; the platform's int3 traps; accesses by device.
  json by_port = json::object();
  // JSON keys must be strings, so the numeric base goes through UartName: 1016 becomes "0x3F8".
  for (const auto &[base, bytes] : r.serial) by_port[UartName(base)] = EscapeSerial(bytes);
  report["serial"] = std::move(by_port);
  json breakpoints = json::array();
  // Cut to whole microseconds, so two traps within the same one show equal times; the count below
  // still includes both.
  for (uint64_t at : r.breakpoints_ns) breakpoints.push_back(at / 1000);
  report["breakpoints"] = r.breakpoints_ns.size();
  report["breakpoints_us"] = std::move(breakpoints);
  json io_stats = json::object();
  for (const auto &[device, stats] : r.io_stats) io_stats[device] = {{"reads", stats.reads}, {"writes", stats.writes}};
  report["io_stats"] = std::move(io_stats);
  report["outcome"] = r.outcome;

  json failed = json::array();
  for (const ExpectFailure &f : r.failures) {
    json item = {{"key", f.key}, {"line", f.line}, {"expected", f.expected}, {"actual", f.actual}};
    // Like "malformed", this key is left out when there is nothing to say.
    if (!f.message.empty()) item["message"] = f.message;
    failed.push_back(std::move(item));
  }
  // Written even without an [expect] block, then with "present" false, so consumers can read both
  // keys unconditionally.
  report["expect"] = {{"present", r.expect_present}, {"failures", failed}};
  // Where the image ran, so that a reader can tell its pointers (a format string's address) from data.
  if (r.image) report["image"] = {{"path", r.image->path}, {"base", r.image->base}, {"size", r.image->size}};
  return report;
}

}  // namespace sim
