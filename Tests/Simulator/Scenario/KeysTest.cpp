// The key list is the reader's: every key it names is read (a value of the wrong type is refused naming
// that key, so a listed key the reader ignores fails here), and a key it does not name is refused.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Simulator/Scenario/Keys.h"
#include "Simulator/Scenario/Scenario.h"

namespace {

const sim::ScenarioTable &TableOf(const sim::ScenarioKey &key) {
  for (std::size_t i = 0; i < sim::kScenarioTableCount; ++i)
    if (std::strcmp(sim::kScenarioTables[i].name, key.table) == 0) return sim::kScenarioTables[i];
  ADD_FAILURE() << key.key << ": table \"" << key.table << "\" is not in kScenarioTables";
  return sim::kScenarioTables[0];
}

// A scenario holding `line` in the key's table (a [[fault]] needs its call to be read at all).
std::string InTable(const sim::ScenarioKey &key, const std::string &line) {
  const sim::ScenarioTable &table = TableOf(key);
  if (*table.name == '\0') return line + "\n";
  std::string text = std::string(table.header) + "\n";
  if (std::strcmp(key.table, "fault") == 0 && std::strcmp(key.key, "call") != 0) text += "call = \"GpoRead\"\n";
  return text + line + "\n";
}

TEST(ScenarioKeys, EveryListedKeyIsReadAndChecked) {
  for (std::size_t i = 0; i < sim::kScenarioKeyCount; ++i) {
    const sim::ScenarioKey &key = sim::kScenarioKeys[i];
    if (TableOf(key).any_key) continue;  // its key is an example of data, not a name
    const std::string name = *key.table != '\0' ? std::string(key.table) + "." + key.key : std::string(key.key);
    try {
      sim::ParseScenario(InTable(key, std::string(key.key) + " = { wrong = 1 }"), "keys.toml");
      ADD_FAILURE() << name << ": an inline table was accepted, so the reader does not read the key";
    } catch (const sim::ScenarioError &e) {
      EXPECT_EQ(e.key, name) << e.what();
      EXPECT_EQ(std::string(e.what()).find("unknown key"), std::string::npos) << e.what();
    }
  }
}

TEST(ScenarioKeys, AKeyNotListedIsRefusedInEveryTable) {
  for (std::size_t i = 0; i < sim::kScenarioTableCount; ++i) {
    const sim::ScenarioTable &table = sim::kScenarioTables[i];
    if (table.any_key) continue;
    const std::string text = (*table.name != '\0' ? std::string(table.header) + "\n" : "") + "no_such_key = 1\n";
    try {
      sim::ParseScenario(text, "keys.toml");
      ADD_FAILURE() << table.header << ": an unlisted key was accepted";
    } catch (const sim::ScenarioError &e) {
      EXPECT_NE(std::string(e.what()).find("no_such_key: unknown key"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
