// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Plan.h"

#include <LogKel/StatusSymbols.h>

#include "Simulator/Core/Format.h"
#include "Simulator/Devices/NvramDevice.h"

namespace sim {
namespace {

using nlohmann::json;

// Turns a parsed Scenario into one JSON object for tools that do not read the TOML. ScenarioPlan
// builds the lists of faults, NVRAM writes and statuses itself and calls one helper for each
// remaining group of settings. Settings are written out in full, while expectations appear only if
// the file gave them, so a reader can tell an unset expectation from a set one. Nothing is run and
// the scenario is not changed.
json Status(EFI_STATUS status) { return {{"value", status}, {"name", StatusName(status)}}; }

// A status the file named: the reader checked the name, so it parses.
json NamedStatus(const std::string &name) {
  EFI_STATUS status = 0;
  // A name that does not parse keeps its text with a null value, so both cases have the same two
  // fields.
  return ParseStatusName(name, &status) ? Status(status) : json{{"value", nullptr}, {"name", name}};
}

const char *AckName(MpConfig::Ack ack) {
  // after_us leaves the switch for the return below, which also gives a value outside the enum a
  // defined result.
  switch (ack) {
    case MpConfig::never: return "never";
    case MpConfig::after_reads: return "after_reads";
    case MpConfig::after_us: break;
  }
  return "after_us";
}

json Platform(const MachineConfig &c, const BoardConfig &b) {
  // Each pair starting with a string makes nlohmann::json build an object instead of an array. The
  // hang limit is turned from nanoseconds into whole seconds: 120,000,000,000 becomes 120.
  return {{"nvram_ppi", b.nvram_ppi},
          {"scan_chain_ppi", b.scan_chain_ppi},
          {"pcd_ppi", b.pcd_ppi},
          {"generic_bmc_notice", b.generic_bmc_notice},
          {"cursor", c.cursor},
          {"assert_action", c.assert_action},
          {"debug_level", b.debug_level},
          {"custom_debug_mask", b.custom_debug_mask},
          // 0xFFFFFFFF: none; any other mask replaces debug_level and custom_debug_mask in NVRAM.
          {"debug_print_mask", c.debug_print_mask},
          {"uart", b.uart},
          {"uart_baud", b.uart_baud},
          {"nvram_window", NvramDevice::ModeName(b.nvram_window)},
          {"hang_limit_s", c.hang_limit_ns / 1'000'000'000ull}};
}

json Mp(const MpConfig &mp) {
  return {{"ack", AckName(mp.ack)},
          {"ack_after_us", mp.ack_after_us},
          {"ack_after_reads", mp.ack_after_reads},
          {"fail_read_at", mp.fail_read_at},
          {"fail_read_status", Status(mp.fail_read_status)}};
}

json Sends(const std::vector<SendStep> &steps) {
  // Set to an array at once, because a scenario without sends must give [] and a default json
  // value would stay null.
  json sends = json::array();
  for (const SendStep &s : steps) {
    // length and buffer are separate fields, since a send may pass a length other than its count
    // of given bytes. A null mp_ack means the send leaves the processor's behaviour as it was.
    sends.push_back({{"type", s.type},
                     {"length", SendLength(s)},
                     {"null_data", s.null_data},
                     {"buffer", HexBytes(SendBuffer(s))},
                     {"mp_ack", s.mp_ack ? json(AckName(*s.mp_ack)) : json(nullptr)}});
  }
  return sends;
}

json Expect(const Expectations &e) {
  // Starts as an empty object, so a scenario without expectations gives {} and not null.
  json out = json::object();
  auto texts = [&](const char *key, const std::optional<Expectations::Texts> &item) {
    // An absent item adds no key at all, not a null one.
    if (item) out[key] = item->value;
  };
  auto count = [&](const char *key, const std::optional<Expectations::Item<uint32_t>> &item) {
    if (item) out[key] = item->value;
  };
  if (e.entry_status) out["entry_status"] = NamedStatus(e.entry_status->value);
  if (e.send_status) {
    // "dead loop" and "hung" stand for a send that never returned: a name without a value.
    json list = json::array();
    for (const std::string &name : e.send_status->value) list.push_back(NamedStatus(name));
    out["send_status"] = list;
  }
  if (e.cric_status) out["cric_status"] = e.cric_status->value;
  texts("screen_contains", e.screen_contains);
  texts("screen_absent", e.screen_absent);
  texts("serial_contains", e.serial_contains);
  texts("serial_ports", e.serial_ports);
  texts("debug_contains", e.debug_contains);
  texts("debug_absent", e.debug_absent);
  texts("assertion_contains", e.assertion_contains);
  count("assertion_count", e.assertion_count);
  count("breakpoint_count", e.breakpoint_count);
  count("mp_received_count", e.mp_received_count);
  if (e.outcome) out["outcome"] = e.outcome->value;
  return out;
}

}  // namespace

json ScenarioPlan(const Scenario &scenario) {
  const MachineConfig &c = scenario.config;
  json faults = json::array();
  for (const FaultRule &f : c.faults)
    faults.push_back({{"call", FaultPointName(f.call.Point())}, {"nth", f.nth}, {"status", Status(f.status)}});
  json nvram = json::array();
  // Writes keep the order of the config's container, with the offset as a number and the bytes as
  // hex text.
  for (const auto &[offset, bytes] : c.nvram) nvram.push_back({{"offset", offset}, {"bytes", HexBytes(bytes)}});
  json statuses = json::array();
  // Includes the whole name table, not just the statuses this scenario uses, so a tool can name
  // any status it meets in its own run.
  for (const EFI_STATUS_NAME &entry : gEfiStatusNames) statuses.push_back(Status(entry.Status));
  return {{"scenario", scenario.name},
          {"description", scenario.description},
          {"platform", Platform(c, scenario.board)},
          {"mp", Mp(scenario.board.mp)},
          {"sends", Sends(scenario.sends)},
          {"faults", faults},
          {"nvram", nvram},
          {"screen", {{"rows", c.screen_rows}}},
          {"expect", Expect(scenario.expect)},
          {"statuses", statuses}};
}

}  // namespace sim
