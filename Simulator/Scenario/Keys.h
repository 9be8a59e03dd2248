// The keys a scenario file may hold, each with what it sets: the reader refuses any other key, and
// `logkel-sim keys` prints them (the key table of docs/Simulator.md is that output).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_SCENARIO_KEYS_H_
#define SIMULATOR_SCENARIO_KEYS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace sim {

struct ScenarioTable {
  const char *name;    // as the reader names keys in messages: "platform" (top level: "")
  const char *header;  // as a file writes it: "[platform]", "[[send]]"
  bool any_key;        // keys are data (the [nvram] offsets), not names from kScenarioKeys
};

struct ScenarioKey {
  const char *table;    // a ScenarioTable's name
  const char *key;      // the name, or for an any_key table an example of one
  const char *meaning;  // what it sets, its unit and range, and its default in parentheses
};

extern const ScenarioTable kScenarioTables[];
extern const std::size_t kScenarioTableCount;
extern const ScenarioKey kScenarioKeys[];
extern const std::size_t kScenarioKeyCount;

// The names a table accepts: its keys, and at the top level also the tables.
std::vector<std::string> KnownKeys(const std::string &table);

}  // namespace sim

#endif
