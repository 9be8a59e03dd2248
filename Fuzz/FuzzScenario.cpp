// The scenario file reader with any text: a scenario or a ScenarioError that names the place, nothing
// else (no other exception, no crash, no hang).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Simulator/Scenario/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  try {
    sim::Scenario scenario = sim::ParseScenario(text, "fuzz.toml");
    (void)scenario.sends.size();
  } catch (const sim::ScenarioError &e) {
    if (std::string(e.what()).rfind("fuzz.toml:", 0) != 0) {
      std::fprintf(stderr, "fuzz_scenario: error without its place: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
