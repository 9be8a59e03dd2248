// The scenario library compiled into logkel-sim from Simulator/Scenarios/*.toml.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_SCENARIO_BUILTIN_H_
#define SIMULATOR_SCENARIO_BUILTIN_H_

#include <string>

namespace sim {

struct BuiltinScenario {
  const char *name;  // the file name without .toml
  const char *text;
};

extern const BuiltinScenario kBuiltinScenarios[];  // sorted by name
extern const unsigned kBuiltinScenarioCount;

// Null when there is no built-in scenario of that name.
const BuiltinScenario *FindBuiltinScenario(const std::string &name);

}  // namespace sim

#endif
