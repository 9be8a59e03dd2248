// The report of one scenario run: a JSON document (every field a consumer of --json relies on) and a
// readable rendering of the same document.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_REPORT_REPORT_H_
#define SIMULATOR_REPORT_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Render/AnsiScreen.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Scenario/Scenario.h"

namespace sim {

// failures: what CheckExpectations found (the report says whether the scenario had an [expect] block).
nlohmann::json BuildReport(const Scenario &scenario, const ScenarioRun &run, const Machine &machine,
                           const std::vector<ExpectFailure> &failures = {});

struct TextReportStyle {
  const uint8_t *screen_cells = nullptr;  // the 4000-byte text page, for the attribute colours
  render::AnsiColour colour = render::AnsiColour::kNone;
};

// The same content for a person: the screen in a frame, then the serial console, the decoded debug
// log, assertions, sends, what the processor received, the CRIC status in words, the expectations.
std::string RenderTextReport(const nlohmann::json &report, const TextReportStyle &style = {});

// "ERROR|INFO" for a debug level mask.
std::string DebugLevelNames(uint32_t level);

// "0x80000002"
std::string Hex32(uint32_t value);
// Printable ASCII and line feeds as they are; \r, \t and \\ escaped; other bytes as \xHH.
std::string EscapeSerial(const std::vector<uint8_t> &bytes);

}  // namespace sim

#endif
