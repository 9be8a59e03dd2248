// Every cell of the fault matrix against what the module must do, and the published table against
// the cells. An expectation names the status of the failing call as {E} (EFI_DEVICE_ERROR) and as the
// messages print it, {S} (Device Error).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <Library/PrintLib.h>

#include "FaultMatrix.h"

namespace {

struct Expect {
  std::string entry, sends, flags, notice, messages, events, assertions, outcome;
};

const std::string kTimeout = "CricSend: Send CRIC timed-out!";
const std::string kAborting = "CricSend: Aborting - CRIC was previously flagged as failed!";
const std::string kAssert = "ASSERT_EFI_ERROR (Status = {S})";
const std::string kAssertNotReady = "ASSERT_EFI_ERROR (Status = Not Ready)";
const std::string kNoticeB = "B: BMC text, screen and serial";
const std::string kNoticeC = "C: BMC text, screen and serial";
const std::string kStatusRead =
    "ReadCricInterfaceStatus: QorReadNvram failed reading CRIC Interface Status! Status = {S}";
const std::string kStatusWrite =
    "WriteCricInterfaceStatus: QorWriteNvram failed writing CRIC Interface Status! Status = {S}";

std::string Msgs(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string &p : parts) out += (out.empty() ? "" : " | ") + p;
  return out;
}

// Entry, A, B, C all as they go when nothing fails.
const Expect kHealthy{
    "EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", kNoticeB, Msgs({kTimeout, kAborting}), "-", "-",
    "completed"};

// Send A refused with the failing status; B and C as when nothing fails.
Expect FailsA(const std::string &status, std::initializer_list<std::string> messages, const std::string &events) {
  std::string all = Msgs(messages);
  return {"EFI_SUCCESS",
          status + ", EFI_SUCCESS, EFI_ABORTED",
          "02 02",
          kNoticeB,
          Msgs({all, kTimeout, kAborting}),
          events,
          "!EFI_ERROR (Status)",
          "completed"};
}

// Send B refused with the failing status; C is then the send that times out and shows the notice.
Expect FailsB(std::initializer_list<std::string> messages, const std::string &events) {
  return {"EFI_SUCCESS", "EFI_SUCCESS, {E}, EFI_SUCCESS", "02 02",    kNoticeC, Msgs({Msgs(messages), kTimeout}),
          events,        "!EFI_ERROR (Status)",           "completed"};
}

// A failed GPO read in send A: the wait fails, A flags the interface and shows the notice.
Expect FailedPollA(std::initializer_list<std::string> messages) {
  return {"EFI_SUCCESS",
          "EFI_SUCCESS, EFI_ABORTED, EFI_ABORTED",
          "02 02",
          "A: BMC text, screen and serial",
          Msgs({Msgs(messages), kAborting, kAborting}),
          "-",
          "!EFI_ERROR (Status)",
          "completed"};
}

// The entry fails: no log PPI, the region as it was (zero on a fresh store).
Expect EntryFails(const std::string &status, std::initializer_list<std::string> messages, const std::string &events,
                  const std::string &assertions) {
  return {status,     "not located, not located, not located", "00 00", "-", Msgs(messages), events, assertions,
          "completed"};
}

// What each call site's error columns must show.
std::map<std::string, Expect> ErrorExpectations() {
  const std::string kClear =
      "InitializeCricMailBox: QorWriteRepeatNvram failed clearing CRIC NVRAM region! Status = {S}";
  const std::string kEntryClear = "PeimInitializeLogKelServices: Failed to Intialize Cric Mailbox, {S}";
  const std::string kTwo = "!EFI_ERROR (Status) | !EFI_ERROR (Status)";
  auto not_ready = [](std::string text) {
    for (size_t p; (p = text.find("{S}")) != std::string::npos;) text.replace(p, 3, "Not Ready");
    return text;
  };
  return {
      {"InstallPpi (entry, the log PPI)",
       EntryFails("{E}", {"PeimInitializeLogKelServices: Failed to install Log KEL protocol, {S}", kAssert}, "-",
                  "!EFI_ERROR (Status)")},
      {"LocatePpi NVRAM (entry, clearing the region)",
       EntryFails("EFI_NOT_READY", {not_ready(kClear), kAssertNotReady, not_ready(kEntryClear), kAssertNotReady},
                  "8000009C 8000009D", kTwo)},
      {"NVRAM WriteRepeat (entry, clearing the region)",
       EntryFails("{E}", {"QorReadNvram Failed, Status {S}", kClear, kAssert, kEntryClear, kAssert}, "8000009D", kTwo)},
      {"LocatePpi NVRAM (send A, status read)",
       FailsA("EFI_NOT_READY",
              {not_ready(kStatusRead), kAssertNotReady, "CricSend: ReadCricInterfaceStatus failed! Status = Not Ready"},
              "8000009C 8000009D")},
      {"NVRAM Read (send A, status read)", FailsA("{E}",
                                                  {"QorReadNvram Failed, Status {S}", kStatusRead, kAssert,
                                                   "CricSend: ReadCricInterfaceStatus failed! Status = {S}"},
                                                  "8000009D")},
      {"NVRAM WriteRepeat (send A, mailbox record)",
       FailsA("{E}",
              {"QorWriteNvram Failed, Status {S}", "CricSend: Failed copying data to NVRAM mailbox! Status = {S}",
               kAssert},
              "8000009E")},
      {"LocatePpi scan chain (send A, GPO raise)",
       FailsA("{E}",
              {"ScanChainLibGpoWrite: Unable to locate scan chain protocol, {S}",
               "CricSend: ScanChainWriteCricGpo failed! Status = {S}", kAssert},
              "-")},
      {"GpoWrite (send A, GPO raise)",
       FailsA("{E}", {"CricSend: ScanChainWriteCricGpo failed! Status = {S}", kAssert}, "-")},
      {"LocatePpi scan chain (send A, first GPO poll)",
       FailedPollA({"ScanChainLibGpoRead: Unable to locate scan chain protocol, {S}",
                    "CricSend: ScanChainReadCricGpo failed! Status = {S}", kAssert})},
      {"GpoRead (send A, first poll)", FailedPollA({"CricSend: ScanChainReadCricGpo failed! Status = {S}", kAssert})},
      {"GpoRead (send A, second poll)", FailedPollA({"CricSend: ScanChainReadCricGpo failed! Status = {S}", kAssert})},
      {"NVRAM Read (send B, status read)", FailsB({"QorReadNvram Failed, Status {S}", kStatusRead, kAssert,
                                                   "CricSend: ReadCricInterfaceStatus failed! Status = {S}"},
                                                  "8000009D")},
      {"NVRAM WriteRepeat (send B, mailbox record)",
       FailsB({"QorWriteNvram Failed, Status {S}", "CricSend: Failed copying data to NVRAM mailbox! Status = {S}",
               kAssert},
              "8000009E")},
      {"GpoWrite (send B, GPO raise)", FailsB({"CricSend: ScanChainWriteCricGpo failed! Status = {S}", kAssert}, "-")},
      // The flag stays clear, so the notice shows nothing and C tries the mailbox again (and times out).
      {"NVRAM WriteRepeat (send B, failed flag)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS", "02 02", kNoticeC,
        Msgs({kTimeout, "QorWriteNvram Failed, Status {S}", kStatusWrite, kAssert,
              "CricSend: WriteCricInterfaceStatus failed! Status = {S}", kTimeout}),
        "8000009E", "!EFI_ERROR (Status)", "completed"}},
      // The notice cannot read the status: B shows nothing, C's refusal shows it.
      {"NVRAM Read (send B, notice status read)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", kNoticeC,
        Msgs({kTimeout, "QorReadNvram Failed, Status {S}", kStatusRead, kAssert,
              "DisplayCricFailureMessage: ReadCricInterfaceStatus failed! Status = {S}", kAborting}),
        "8000009D", "!EFI_ERROR (Status)", "completed"}},
      // The shown bit is written before printing: not written, not printed; C's refusal shows it.
      {"NVRAM WriteRepeat (send B, notice-shown flag)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", kNoticeC,
        Msgs({kTimeout, "QorWriteNvram Failed, Status {S}", kStatusWrite, kAssert,
              "DisplayCricFailureMessage: WriteCricInterfaceStatus failed! Status = {S}", kAborting}),
        "8000009E", "!EFI_ERROR (Status)", "completed"}},
      // No PCD PPI: the location is asserted and the answer taken as FALSE, the other text.
      {"LocatePpi PCD (send B, notice text)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", "B: Kerrin text, screen and serial",
        Msgs({kTimeout, kAssert, kAborting}), "-", "!EFI_ERROR (Status)", "completed"}},
      {"NVRAM Read (send C, status read)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, {E}", "02 02", kNoticeB,
        Msgs({kTimeout, "QorReadNvram Failed, Status {S}", kStatusRead, kAssert,
              "CricSend: ReadCricInterfaceStatus failed! Status = {S}"}),
        "8000009D", "!EFI_ERROR (Status)", "completed"}},
      {"NVRAM Read (send C, notice status read)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", kNoticeB,
        Msgs({kTimeout, "QorReadNvram Failed, Status {S}", kStatusRead, kAssert,
              "DisplayCricFailureMessage: ReadCricInterfaceStatus failed! Status = {S}", kAborting}),
        "8000009D", "!EFI_ERROR (Status)", "completed"}},
      // A status code the service refuses is lost, and nothing else changes. At selector 1 the first
      // code is the timeout report, the second the refusal of send C.
      {"ReportStatusCode (first call)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", kNoticeB, kAborting, "-", "-", "completed"}},
      {"ReportStatusCode (second call)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", kNoticeB, kTimeout, "-", "-", "completed"}},
      {"ReportStatusCode (every call)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", kNoticeB, "-", "-", "-", "completed"}},
      {"PCD GetBool (send B, notice text)",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", "B: Kerrin text, screen and serial",
        Msgs({kTimeout, kAborting}), "-", "-", "completed"}},
      // The Super I/O answers the selector bytes instead.
      {"PCI register 0x24 reads all ones (no NVRAM window)", kHealthy},
      // Selector bytes read 0xFF: no message passes the print mask, and the echo's UART selection is
      // invalid, asserted, and dropped.
      {"PCI all ones and nothing at the Super I/O ports",
       {"EFI_SUCCESS", "EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED", "02 02", "B: BMC text, screen only", "-", "-",
        "UartBaseNum < MaxUartBaseDefs", "completed"}},
      // The wait for the transmitter has no limit: send B is stopped at its time limit and reported with
      // its time; the limit is per send, so send C runs afresh and is refused (the flag was written before).
      {"UART never reports transmitter empty",
       {"EFI_SUCCESS", "EFI_SUCCESS, hung, EFI_ABORTED", "02 02", "B: BMC text, screen only",
        Msgs({kTimeout, kAborting}), "-", "-", "send B: hung: *"}},
      {"CMOS action 0, send A's mailbox write fails",
       FailsA("EFI_DEVICE_ERROR",
              {"QorWriteNvram Failed, Status Device Error",
               "CricSend: Failed copying data to NVRAM mailbox! Status = Device Error",
               "ASSERT_EFI_ERROR (Status = Device Error)"},
              "8000009E")},
  };
}

std::string PrintedStatus(EFI_STATUS status) {
  char text[64];
  AsciiSPrint(text, sizeof(text), "%r", status);
  return text;
}

std::string Fill(std::string text, const rel::Failure &f) {
  const std::string printed = PrintedStatus(f.status), name = sim::StatusName(f.status);
  for (size_t p; (p = text.find("{S}")) != std::string::npos;) text.replace(p, 3, printed);
  for (size_t p; (p = text.find("{E}")) != std::string::npos;) text.replace(p, 3, name);
  return text;
}

Expect ExpectedFor(const rel::CallSite &site, const rel::Failure &f) {
  if (f.after_work) {
    // A warning is no failure: the module goes on with what the call did, and returns it where it
    // returns the call's status (only the entry does, for the installation).
    Expect e = kHealthy;
    if (site.call == "InstallPpi") e.entry = "{E}";
    return e;
  }
  auto all = ErrorExpectations();
  if (site.name == "CMOS action 2, send A's mailbox write fails") {
    Expect e = all.at("CMOS action 0, send A's mailbox write fails");
    e.outcome = "completed, breakpoint taken";
    return e;
  }
  if (site.name == "CMOS action 0xFF, send A's mailbox write fails") {
    Expect e = all.at("CMOS action 0, send A's mailbox write fails");
    e.sends = "dead loop, EFI_SUCCESS, EFI_ABORTED";
    e.outcome = "send A: dead loop after assertion \"!EFI_ERROR (Status)\" (CricSend.cpp:*";
    return e;
  }
  auto it = all.find(site.name);
  EXPECT_NE(it, all.end()) << "no expectation for " << site.name;
  return it == all.end() ? Expect{} : it->second;
}

// '*' at the end matches any rest: the platform time a stopped run names.
bool Matches(const std::string &pattern, const std::string &text) {
  if (!pattern.empty() && pattern.back() == '*') return text.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return pattern == text;
}

std::string PublishedTable() {
  std::ifstream in(std::string(LOGKEL_SOURCE_DIR) + "/docs/FaultMatrix.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FaultMatrixTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultMatrixTest, EveryFailureOfTheCallSiteEndsAsItMust) {
  const rel::CallSite site = rel::Matrix().at(GetParam());
  const std::string table = PublishedTable();
  for (const rel::Failure &f : site.failures) {
    SCOPED_TRACE(site.name + " x " + f.name);
    const rel::Observation o = rel::RunCell(site, f);
    const Expect e = ExpectedFor(site, f);
    EXPECT_EQ(o.invariants, "ok");
    EXPECT_EQ(o.entry, Fill(e.entry, f));
    EXPECT_EQ(o.sends, Fill(e.sends, f));
    EXPECT_EQ(o.flags, e.flags);
    EXPECT_EQ(o.notice, e.notice);
    EXPECT_EQ(o.messages, Fill(e.messages, f));
    EXPECT_EQ(o.events, e.events);
    EXPECT_EQ(o.assertions, e.assertions);
    EXPECT_TRUE(Matches(e.outcome, o.outcome)) << o.outcome;
    EXPECT_NE(table.find(rel::TableLine(site, f, o) + "\n"), std::string::npos)
        << "docs/FaultMatrix.md is out of date; regenerate it with fault-matrix-table";
  }
}

std::string RowName(const ::testing::TestParamInfo<size_t> &info) {
  std::string name = rel::Matrix().at(info.param).name, out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return std::to_string(info.param) + "_" + out;
}

INSTANTIATE_TEST_SUITE_P(CallSites, FaultMatrixTest, ::testing::Range<size_t>(0, rel::Matrix().size()), RowName);

}  // namespace
