// [expect] checks: each key, when the run differs, yields one failure naming the key and its line.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <set>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Scenario/Scenario.h"
#include "Tests/Support/LinkedModule.h"

namespace sim {
namespace {

// A hung processor run; every expectation below states the opposite of what it shows.
constexpr const char *kWrongAboutEverything = R"(description = "wrong"
[mp]
ack = "never"
[[send]]
type = 1
data = "times out"
[expect]
entry_status = "EFI_NOT_READY"
send_status = ["EFI_ABORTED"]
cric_status = "00 00"
screen_contains = "no such text"
screen_absent = "300-IMPORTANT"
serial_contains = ["Ostrel", "not sent"]
serial_ports = ["0x2F8"]
debug_contains = "never said"
debug_absent = "CricSend: Send CRIC timed-out!"
assertion_contains = "no assertion"
assertion_count = 3
breakpoint_count = 1
mp_received_count = 0
outcome = "dead loop"
)";

// One run contradicts all fourteen keys at once, which also shows that a failed check does not
// stop the ones after it.
TEST(Expect, EveryKeyThatDiffersIsReportedWithItsLine) {
  const Scenario scenario = ParseScenario(kWrongAboutEverything, "wrong.toml");
  Machine machine(test::Linked(scenario.config), sim::OnPlatform(scenario.board));
  const ScenarioRun run = RunScenario(scenario, machine);
  const auto failures = CheckExpectations(scenario.expect, run, machine);

  // The set shows only that a key was reported; the size check on the list itself catches a key
  // reported twice.
  std::set<std::string> keys;
  for (const auto &f : failures) keys.insert(f.key);
  for (const char *key : {"entry_status", "send_status", "cric_status", "screen_contains", "screen_absent",
                          "serial_contains", "serial_ports", "debug_contains", "debug_absent", "assertion_contains",
                          "assertion_count", "breakpoint_count", "mp_received_count", "outcome"}) {
    EXPECT_EQ(keys.count(std::string("expect.") + key), 1u) << key;
  }
  // "Ostrel" was sent; only "not sent" fails, so serial_contains fails once.
  EXPECT_EQ(failures.size(), 14u);
  for (const auto &f : failures) {
    if (f.key == "expect.cric_status") {
      EXPECT_EQ(f.line, 10u);
      EXPECT_EQ(f.expected, "\"00 00\"");
      EXPECT_EQ(f.actual, "\"02 02\"");
    }
    if (f.key == "expect.send_status") {
      // The send returns success even though the processor never acknowledged it; the timeout
      // shows in the debug output, which is why debug_absent fails above.
      EXPECT_EQ(f.actual, "[\"EFI_SUCCESS\"]");
    }
  }
}

// Failures come in the order of the file's lines, whatever order the checks run in.
TEST(Expect, FailuresAreListedInFileOrder) {
  // The block lists its keys in the reverse of the order the scenario above has them, so a fixed
  // order of checks cannot satisfy both this list and the file order.
  const Scenario scenario = ParseScenario(R"([mp]
ack = "never"
[[send]]
data = "times out"
[expect]
outcome = "hung"
mp_received_count = 0
screen_absent = "300-IMPORTANT"
cric_status = "00 00"
entry_status = "EFI_NOT_READY"
)",
                                          "order.toml");
  Machine machine(test::Linked(scenario.config), sim::OnPlatform(scenario.board));
  const auto failures = CheckExpectations(scenario.expect, RunScenario(scenario, machine), machine);
  std::vector<std::string> keys;
  for (const auto &f : failures) keys.push_back(f.key);
  // Comparing whole lists also fails on an extra or repeated entry.
  EXPECT_EQ(keys, (std::vector<std::string>{"expect.outcome", "expect.mp_received_count", "expect.screen_absent",
                                            "expect.cric_status", "expect.entry_status"}));
}

// A run that does not complete is a failure the scenario must expect, [expect] block or not.
TEST(Expect, ARunThatDoesNotCompleteFailsUnlessExpected) {
  // assert_action = 1 makes a failed assertion loop forever, and the fault on the second
  // NvramWriteRepeat call is what trips one.
  const std::string dead_loop =
      "[platform]\nassert_action = 1\n[[fault]]\ncall = \"NvramWriteRepeat\"\nnth = 2\n[[send]]\ndata = \"x\"\n";
  // With the default limit an unacknowledged send times out and returns; a limit of 2 seconds ends
  // the run before that.
  const std::string hung = "[platform]\nhang_limit_s = 2\n[mp]\nack = \"never\"\n[[send]]\ndata = \"x\"\n";
  // Expecting a send_status of "dead loop" is not enough: only an outcome key accepts a run that
  // does not complete, so the second case still yields a failure.
  struct Case {
    std::string text;
    std::string message;  // the start of the failure's sentence; empty: no failure
  } cases[] = {
      {dead_loop, "the run ended in a dead loop after assertion \"!EFI_ERROR (Status)\" (CricSend.cpp:"},
      {dead_loop + "[expect]\nsend_status = [\"dead loop\"]\n", "the run ended in a dead loop after assertion"},
      {dead_loop + "[expect]\noutcome = \"dead loop\"\n", ""},
      {hung, "the run ended hung: platform time limit passed at t=2"},
      {hung + "[expect]\noutcome = \"hung\"\n", ""},
      {"[[send]]\ndata = \"x\"\n", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Scenario scenario = ParseScenario(c.text, "t.toml");
    Machine machine(test::Linked(scenario.config), sim::OnPlatform(scenario.board));
    const auto failures = CheckExpectations(scenario.expect, RunScenario(scenario, machine), machine);
    if (c.message.empty()) {
      // The streamed text is evaluated only when the check fails, so failures[0] is not read from
      // an empty list.
      EXPECT_TRUE(failures.empty()) << failures[0].message;
      continue;
    }
    ASSERT_EQ(failures.size(), 1u);
    // No line of the file asked for this check, so the key lacks the "expect." prefix and the line
    // is 0.
    EXPECT_EQ(failures[0].key, "outcome");
    EXPECT_EQ(failures[0].line, 0u);
    // rfind at position 0 tests for a prefix. The message tables stop before the source line
    // number or exact time, so those may change.
    EXPECT_EQ(failures[0].message.rfind(c.message, 0), 0u) << failures[0].message;
    EXPECT_NE(failures[0].message.find("; the scenario expects it to complete"), std::string::npos);
  }
}

TEST(Expect, MistakesInTheBlockAreScenarioErrors) {
  struct Case {
    const char *text;
    uint32_t line;
    const char *key;
  };
  // Each case is well-formed TOML that the reader itself must refuse. The last gives two statuses
  // for a single send, and the error names the send_status line, 5, not the send.
  const Case cases[] = {
      {"[expect]\nsend_statuses = []\n", 2, "expect.send_statuses"},
      {"[expect]\nentry_status = \"EFI_SUCESS\"\n", 2, "expect.entry_status"},
      {"[expect]\ncric_status = \"02\"\n", 2, "expect.cric_status"},
      {"[expect]\nmp_received_count = \"one\"\n", 2, "expect.mp_received_count"},
      {"[expect]\nserial_ports = [\"0x3F9\"]\n", 2, "expect.serial_ports"},
      {"[expect]\noutcome = \"fine\"\n", 2, "expect.outcome"},
      {"[[send]]\ntype = 1\n\n[expect]\nsend_status = [\"EFI_SUCCESS\", \"EFI_SUCCESS\"]\n", 5, "expect.send_status"},
  };
  for (const Case &c : cases) {
    try {
      ParseScenario(c.text, "bad.toml");
      // Reached only when nothing was thrown; it does not stop the loop, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScenarioError &e) {
      EXPECT_EQ(e.line, c.line) << e.what();
      EXPECT_EQ(e.key, c.key) << e.what();
    }
  }
}

}  // namespace
}  // namespace sim
