// The report of one scenario run: a JSON document (every field a consumer of --json relies on) and a
// readable rendering of the same document.
#ifndef SIMULATOR_REPORT_REPORT_H_
#define SIMULATOR_REPORT_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Simulator/Core/Machine.h"
#include "Simulator/Scenario/Scenario.h"

namespace sim {

nlohmann::json BuildReport(const Scenario &scenario, const ScenarioRun &run, const Machine &machine);

// The same content for a terminal, the 80x25 screen drawn in a frame.
std::string RenderTextReport(const nlohmann::json &report);

// "02 00 41": bytes as upper-case hex pairs.
std::string HexBytes(const uint8_t *bytes, size_t count);
std::string HexBytes(const std::vector<uint8_t> &bytes);
// "0x80000002"
std::string Hex32(uint32_t value);
// Printable ASCII and line feeds as they are; \r, \t and \\ escaped; other bytes as \xHH.
std::string EscapeSerial(const std::vector<uint8_t> &bytes);

}  // namespace sim

#endif
