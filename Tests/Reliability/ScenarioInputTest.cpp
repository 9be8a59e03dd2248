// Scenario text the fuzzer found harmful: a stray non-ASCII byte where the TOML reader looks for
// whitespace ran into an unreachable branch of its Unicode tables (undefined behaviour; the sanitizer
// build stops there). Each must now end in an ordinary, located ScenarioError.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <string>

#include <gtest/gtest.h>

#include "Simulator/Scenario/Scenario.h"

namespace {

TEST(ScenarioInput, NonAsciiWhereWhitespaceMayStandIsAnOrdinaryError) {
  const char *texts[] = {
      "\xef\xbb\xbb",                       // U+FEFB alone
      "[platform]\xc3\xa9\n",               // U+00E9 after a table header
      "description = \"x\"\xe3\x80\x81\n",  // U+3001 after a value
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    try {
      sim::ParseScenario(text, "input.toml");
      ADD_FAILURE() << "accepted";
    } catch (const sim::ScenarioError &e) {
      EXPECT_EQ(std::string(e.what()).rfind("input.toml:", 0), 0u) << e.what();
    }
  }
}

}  // namespace
