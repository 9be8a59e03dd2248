// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "FaultMatrix.h"

#include <cstdio>
#include <cstring>

#include <Library/PrintLib.h>

#include "Simulator/Core/Device.h"
#include "Tests/Reliability/Support/Invariants.h"

namespace rel {

namespace {

// The notice's first line without its line feed, so it can be found within a single screen row as
// well as in the serial text.
constexpr char kNoticeStart[] = "300-IMPORTANT: Unable to log an entry to the Keldane (KEL).";

// A UART whose line status never shows the transmitter empty.
class StuckUart : public sim::Device {
 public:
  // Stands in for the UART at 0x3F8 and up. Zero from every register means the transmitter bits in
  // the line status stay clear, so a loop that waits for them ends only by a time limit.
  StuckUart() : Device("stuck-uart") {}
  uint32_t IoRead(uint16_t, uint8_t) override { return 0; }
  void IoWrite(uint16_t, uint8_t, uint32_t) override {}
};

// Nothing at the Super I/O ports: every read floats to all ones.
class NoSuperIo : public sim::Device {
 public:
  // Overrides no access method, so the Device defaults answer for the ports it is mapped to.
  NoSuperIo() : Device("no-super-io") {}
};

// Text made only of blanks becomes empty: the first erase removes it all, and in the second npos +
// 1 wraps to 0, which is harmless on an empty string.
std::string Trim(std::string text) {
  const char *ws = " \n\r";
  text.erase(0, text.find_first_not_of(ws));
  text.erase(text.find_last_not_of(ws) + 1);
  return text;
}

// {"a", "b"} gives "a | b", and an empty list gives "-" so that the table cell is not blank.
// TableLine escapes the bars later.
std::string Join(const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &p : parts) out += (out.empty() ? "" : " | ") + p;
  return out.empty() ? "-" : out;
}

bool ScreenShowsNotice(sim::Machine &m) {
  for (int row = 0; row < 25; ++row)
    if (m.ScreenRow(row).find(kNoticeStart) != std::string::npos) return true;
  return false;
}

// Tells which text was printed from its closing words. The rows are joined first. Call it only
// once ScreenShowsNotice is true, since a screen without any notice would also give "cut text".
std::string NoticeText(sim::Machine &m) {
  std::string screen;
  for (int row = 0; row < 25; ++row) screen += m.ScreenRow(row);
  if (screen.find("update BMC FW.") != std::string::npos) return "BMC text";
  if (screen.find("update Kerrin FW.") != std::string::npos) return "Kerrin text";
  return "cut text";
}

// The outcome is looked at first, because a status means something only if the call came back.
// After that, a PPI that was not located has no status to name.
std::string SendResult(const sim::SendRecord &r) {
  if (r.outcome.kind == sim::Outcome::hung) return "hung";
  if (r.outcome.kind == sim::Outcome::dead_loop) return "dead loop";
  if (r.outcome.kind == sim::Outcome::fault) return "fault";
  return r.located ? sim::StatusName(r.status) : "not located";
}

}  // namespace

// The failures tried at each service call. The last differs in two ways: it is a warning, which
// EFI_ERROR does not count as an error, and it is returned after the service has done its work.
std::vector<Failure> ServiceFailures() {
  return {{"EFI_NOT_FOUND", EFI_NOT_FOUND, false},
          {"EFI_DEVICE_ERROR", EFI_DEVICE_ERROR, false},
          {"EFI_INVALID_PARAMETER", EFI_INVALID_PARAMETER, false},
          {"EFI_OUT_OF_RESOURCES", EFI_OUT_OF_RESOURCES, false},
          {"EFI_NOT_AVAILABLE_YET", EFI_NOT_AVAILABLE_YET, false},
          {"EFI_WARN_STALE_DATA after the work", EFI_WARN_STALE_DATA, true}};
}

sim::MachineConfig MatrixPlatform() {
  sim::MachineConfig config;
  config.generic_bmc_notice = true;  // a lost PCD answer then shows as the other text
  config.debug_level = 1;            // DEBUG_ERROR: the failure reports, not the progress
  // Failed assertions are recorded and execution goes on, so a cell can show what the later sends
  // do.
  config.assert_action = 0;
  config.mp.ack = sim::MpConfig::after_reads;
  config.mp.ack_after_reads = 1;  // send A polls twice, so its second GPO read is a later call
  config.record_accesses = false;
  return config;
}

// Lists the rows of the matrix. The call numbers follow the order of a run without faults:
// NvramWriteRepeat 1 is the entry's clearing, 2 is send A's record, 3 to 5 belong to send B. A
// change in how often the module calls a service shifts the later numbers, and the row names must
// then be matched to them again.
std::vector<CallSite> Matrix() {
  const std::vector<Failure> f = ServiceFailures();
  // Rows that alter the platform instead of failing a service call need a single run, so they get
  // this one placeholder failure.
  const std::vector<Failure> once{{"-", EFI_SUCCESS, false}};
  // A call number counts from 1, and 0 means every call.
  auto site = [&](std::string name, std::string call, uint32_t nth) { return CallSite{name, call, nth, f, {}, {}}; };
  // The empty call name makes RunCell add no fault of its own; the row acts through its config and
  // devices functions.
  auto platform = [&](std::string name, std::function<void(sim::MachineConfig &)> config,
                      std::function<void(sim::Machine &)> devices = {}) {
    return CallSite{name, "", 0, once, std::move(config), std::move(devices)};
  };
  // Fails the second NvramWriteRepeat, which is send A's mailbox record, under the given assertion
  // action. The action is captured by value because the returned function runs after this call has
  // ended.
  auto failing_mailbox = [](uint32_t action) {
    return [action](sim::MachineConfig &c) {
      c.assert_action = action;
      c.faults.push_back({"NvramWriteRepeat", 2, EFI_DEVICE_ERROR, false});
    };
  };
  return {
      site("InstallPpi (entry, the log PPI)", "InstallPpi", 1),
      site("LocatePpi NVRAM (entry, clearing the region)", "LocatePpi:NvramAccess", 1),
      site("NVRAM WriteRepeat (entry, clearing the region)", "NvramWriteRepeat", 1),
      site("LocatePpi NVRAM (send A, status read)", "LocatePpi:NvramAccess", 2),
      site("NVRAM Read (send A, status read)", "NvramRead", 1),
      site("NVRAM WriteRepeat (send A, mailbox record)", "NvramWriteRepeat", 2),
      site("LocatePpi scan chain (send A, GPO raise)", "LocatePpi:ScanChain", 1),
      site("GpoWrite (send A, GPO raise)", "GpoWrite", 1),
      site("LocatePpi scan chain (send A, first GPO poll)", "LocatePpi:ScanChain", 2),
      site("GpoRead (send A, first poll)", "GpoRead", 1),
      site("GpoRead (send A, second poll)", "GpoRead", 2),
      site("NVRAM Read (send B, status read)", "NvramRead", 2),
      site("NVRAM WriteRepeat (send B, mailbox record)", "NvramWriteRepeat", 3),
      site("GpoWrite (send B, GPO raise)", "GpoWrite", 2),
      site("NVRAM WriteRepeat (send B, failed flag)", "NvramWriteRepeat", 4),
      site("NVRAM Read (send B, notice status read)", "NvramRead", 3),
      site("NVRAM WriteRepeat (send B, notice-shown flag)", "NvramWriteRepeat", 5),
      site("LocatePpi PCD (send B, notice text)", "LocatePpi:Pcd", 1),
      site("NVRAM Read (send C, status read)", "NvramRead", 4),
      site("NVRAM Read (send C, notice status read)", "NvramRead", 5),
      site("ReportStatusCode (first call)", "ReportStatusCode", 1),
      site("ReportStatusCode (second call)", "ReportStatusCode", 2),
      site("ReportStatusCode (every call)", "ReportStatusCode", 0),
      CallSite{"PCD GetBool (send B, notice text)", "PcdGetBool", 1, {{"answers FALSE", EFI_SUCCESS, false}}, {}, {}},
      platform("PCI register 0x24 reads all ones (no NVRAM window)",
               [](sim::MachineConfig &c) { c.nvram_window = "absent"; }),
      platform(
          "PCI all ones and nothing at the Super I/O ports", [](sim::MachineConfig &c) { c.nvram_window = "absent"; },
          [](sim::Machine &m) { m.MapIo(m.Add<NoSuperIo>(), 0x2E, 2); }),
      // The poll re-reads the UART selector between line status reads, so it is stopped by the
      // platform time limit of one send; 8 s is past the 6 s that send B's timeout takes before its notice.
      platform(
          "UART never reports transmitter empty", [](sim::MachineConfig &c) { c.hang_limit_ns = 8'000'000'000ull; },
          [](sim::Machine &m) { m.MapIo(m.Add<StuckUart>(), 0x3F8, 8); }),
      platform("CMOS action 0, send A's mailbox write fails", failing_mailbox(0)),
      platform("CMOS action 2, send A's mailbox write fails", failing_mailbox(2)),
      platform("CMOS action 0xFF, send A's mailbox write fails", failing_mailbox(0xFF)),
  };
}

// Runs one cell on a fresh machine: boot, three sends, then a summary of what was seen. Faults and
// settings go into the config before the machine is built from it, and replaced devices are mapped
// before boot so that the entry code meets them too.
Observation RunCell(const CallSite &site, const Failure &failure, sim::ModuleCode *module) {
  sim::MachineConfig config = MatrixPlatform();
  config.module = module;
  // Runs after the common settings so that a row can override them, as the CMOS action rows do
  // with assert_action.
  if (site.config) site.config(config);
  if (!site.call.empty()) config.faults.push_back({site.call, site.nth, failure.status, failure.after_work});
  sim::Machine m(config);
  if (site.devices) site.devices(m);

  // Both snapshots are taken before boot, so changes made by the entry point are checked as well.
  // The vga pointer is a live view of the window, hence the copy.
  const std::vector<uint8_t> nvram_before = m.NvramBytes(0, sim::kNvramSize);
  const uint8_t *vga = reinterpret_cast<const uint8_t *>(uintptr_t{sim::kVgaBase});
  const std::vector<uint8_t> vga_before(vga, vga + sim::kVgaWindowSize);

  Observation o;
  const EFI_STATUS entry = m.Boot();
  // The returned status counts only if the entry point completed; otherwise the outcome's text
  // takes its place.
  o.entry = m.LastOutcome().kind == sim::Outcome::completed ? sim::StatusName(entry) : m.LastOutcome().text;
  o.outcome = m.LastOutcome().kind == sim::Outcome::completed ? "completed" : m.LastOutcome().text;

  const char *names[] = {"A", "B", "C"};
  const char *texts[] = {"entry A", "entry B, never answered", "entry C"};
  o.notice = "-";
  bool shown = false;
  bool breakpoint_seen = false;
  for (int i = 0; i < 3; ++i) {
    // Send A is answered. From send B on nothing acknowledges, so B runs into its timeout and C
    // meets the state that B left behind.
    if (i == 1) m.MpSettings().ack = sim::MpConfig::never;
    // The logs grow over the whole run, so these sizes mark where this send's output begins.
    const size_t serial_before = m.Serial().size();
    const size_t breakpoints_before = m.Breakpoints().size();
    sim::SendRecord r = m.Send(1, static_cast<uint16_t>(std::strlen(texts[i])), texts[i]);
    o.sends += (i == 0 ? "" : ", ") + SendResult(r);
    // Only the first abnormal outcome is kept; later ones still show in o.sends.
    if (r.outcome.kind != sim::Outcome::completed && o.outcome == "completed")
      o.outcome = std::string("send ") + names[i] + ": " + r.outcome.text;
    breakpoint_seen = breakpoint_seen || m.Breakpoints().size() != breakpoints_before;
    // The notice can stay on the screen after the send that printed it, so only the first send
    // after which it is seen gets the credit.
    if (!shown && ScreenShowsNotice(m)) {
      shown = true;
      const bool serial = std::string(m.Serial().begin() + serial_before, m.Serial().end()).find(kNoticeStart) !=
                          std::string::npos;
      o.notice = std::string(names[i]) + ": " + NoticeText(m) + (serial ? ", screen and serial" : ", screen only");
    }
  }
  // Added after the loop because the test above compares o.outcome with exactly "completed".
  if (breakpoint_seen) o.outcome += ", breakpoint taken";

  o.flags = sim::HexBytes(m.NvramBytes(0x4FE, 2));
  std::vector<std::string> messages, events, assertions;
  for (const sim::DebugMessage &d : m.DebugLog())
    if ((d.level & 0x80000000u) != 0) messages.push_back(Trim(d.text));
  for (const sim::StatusCodeRecord &r : m.StatusCodes()) {
    // 0x80000002 is an error code of major severity. The whole word is compared, so progress codes
    // and errors of other severities are left out.
    if (r.type != 0x80000002u) continue;
    char value[12];
    // A 32-bit value takes at most eight hex digits and the terminator, which fits the 12 bytes.
    std::snprintf(value, sizeof(value), "%X", static_cast<unsigned>(r.value));
    events.push_back(value);
  }
  for (const sim::AssertionRecord &a : m.Assertions()) assertions.push_back(a.expression);
  o.messages = Join(messages);
  o.events = events.empty() ? "-" : "";
  for (const std::string &e : events) o.events += (o.events.empty() ? "" : " ") + e;
  o.assertions = Join(assertions);

  const std::vector<uint8_t> nvram_after = m.NvramBytes(0, sim::kNvramSize);
  // Looks for the first changed byte outside the ranges the module may write. A negative result
  // means there is none.
  long at = FirstChangeOutside(nvram_before.data(), nvram_after.data(), nvram_after.size(), {kProbeDword, kCricRegion});
  o.invariants = "ok";
  if (at >= 0) o.invariants = "NVRAM changed at 0x" + std::to_string(at);
  at = FirstChangeOutside(vga_before.data(), vga, sim::kVgaWindowSize, {kTextCells, kCursorWord});
  if (at >= 0) o.invariants = "video memory changed at window offset " + std::to_string(at);
  return o;
}

// Formats one Markdown table row. The invariants are not part of it, so a caller has to check that
// field itself. Names, sends and outcome go in unescaped and must not contain a bar.
std::string TableLine(const CallSite &site, const Failure &failure, const Observation &o) {
  auto cell = [](std::string text) {
    // Turns "a | b" into "a \| b". Stepping by 2 passes the backslash and the bar; a smaller step
    // would find the same bar again and never end.
    for (size_t p = 0; (p = text.find('|', p)) != std::string::npos; p += 2) text.replace(p, 1, "\\|");
    return text;
  };
  return "| " + site.name + " | " + failure.name + " | " + o.entry + "; " + o.sends + " | " + o.flags + " | " +
         o.notice + " | " + cell(o.messages) + " | " + o.events + " | " + cell(o.assertions) + " | " + o.outcome + " |";
}

}  // namespace rel
