// Every scenario shipped with logkel-sim is also a regression test: it must meet its own [expect].
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Scenario/Builtin.h"
#include "Simulator/Scenario/Scenario.h"
#include "Tests/Support/LinkedModule.h"

namespace sim {
namespace {

// Runs each entry of kBuiltinScenarios as a test of its own, with the table index as the
// parameter. The text is parsed, a Machine is built from the scenario's config and board, the
// scenario is run on it, and each difference CheckExpectations finds becomes a test failure. A
// separate test looks up a fixed list of names, so that removing or renaming one of those
// scenarios is noticed.
class BuiltinScenario : public testing::TestWithParam<unsigned> {};

TEST_P(BuiltinScenario, MeetsItsOwnExpectations) {
  const auto &builtin = kBuiltinScenarios[GetParam()];
  const Scenario scenario = ParseScenario(builtin.text, std::string(builtin.name) + ".toml");
  EXPECT_FALSE(scenario.description.empty()) << "shown by `logkel-sim list`";
  // Without expectations only the completion of the run would be checked, so the test stops here.
  ASSERT_FALSE(scenario.expect.Empty()) << "a built-in scenario states what it shows";

  // The scenario is const, so its config is copied before recording is turned off.
  MachineConfig config = scenario.config;
  config.record_accesses = false;
  Machine machine(test::Linked(config), sim::OnPlatform(scenario.board));
  const ScenarioRun run = RunScenario(scenario, machine);
  for (const ExpectFailure &f : CheckExpectations(scenario.expect, run, machine)) {
    // This does not end the test, so one run reports every differing key, each with its place in
    // the file.
    ADD_FAILURE() << builtin.name << ".toml:" << f.line << ": " << f.key << ": expected " << f.expected << ", got "
                  << f.actual;
  }
}

INSTANTIATE_TEST_SUITE_P(Library, BuiltinScenario, testing::Range(0u, kBuiltinScenarioCount),
                         [](const testing::TestParamInfo<unsigned> &info) {
                           std::string name = kBuiltinScenarios[info.param].name;
                           // Test names may hold only letters, digits and underscores:
                           // "debug-level-0" becomes "debug_level_0". Names that differ only in
                           // punctuation would collide. The cast is needed because isalnum is
                           // undefined for negative char values.
                           for (char &c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(BuiltinScenarioLibrary, CoversThePlatformsSituations) {
  for (const char *name : {"default",
                           "healthy",
                           "hung",
                           "slow",
                           "flagged-previous-boot",
                           "no-nvram-ppi",
                           "no-scan-chain-ppi",
                           "gpo-read-fails",
                           "nvram-window-absent",
                           "uart-com1",
                           "uart-com2",
                           "uart-disabled",
                           "uart-invalid",
                           "debug-level-0",
                           "debug-level-1",
                           "debug-level-2",
                           "debug-level-3",
                           "debug-level-9",
                           "debug-level-10",
                           "debug-level-undefined",
                           "assert-continue",
                           "assert-breakpoint",
                           "assert-deadloop",
                           "generic-notice",
                           "console-disabled",
                           "fault-install-ppi",
                           "fault-mailbox-write",
                           "fault-gpo-raise",
                           "fault-status-codes-lost"}) {
    // Goes on after a missing name, so all missing ones show at once; additional scenarios do not
    // fail here.
    EXPECT_NE(FindBuiltinScenario(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace sim
