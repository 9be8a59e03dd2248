// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Scenario/Builtin.h"

#include "Simulator/Scenario/Scenario.h"

namespace sim {

const BuiltinScenario *FindBuiltinScenario(const std::string &name) {
  for (unsigned i = 0; i < kBuiltinScenarioCount; ++i) {
    // The match is exact and case-sensitive. The result points into the static table, so callers
    // must not free it.
    if (name == kBuiltinScenarios[i].name) return &kBuiltinScenarios[i];
  }
  return nullptr;
}

// Relies on the table having an entry named "default".
Scenario DefaultScenario() { return ParseScenario(FindBuiltinScenario("default")->text, "default.toml"); }

}  // namespace sim
