// The report of one scenario run: a model filled once from the run, with the bytes as bytes, and its two
// renderings, the JSON document (every field a consumer of --json relies on) and the readable text.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_REPORT_REPORT_H_
#define SIMULATOR_REPORT_REPORT_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Render/AnsiScreen.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Pei/PpiRecords.h"
#include "Simulator/Scenario/Scenario.h"

namespace sim {

struct RunReport {
  std::string scenario;
  std::string description;
  EFI_STATUS entry_status = EFI_NOT_STARTED;
  bool ppi_installed = false;
  std::string outcome;
  uint64_t platform_time_ns = 0;

  std::vector<uint8_t> cric_region;  // NVRAM from the interface status through the mailbox
  std::vector<uint8_t> cric_status;  // the two bytes at 0x4FE
  std::vector<uint8_t> mailbox;      // the 516 bytes at 0x500
  std::vector<StatusCodeRecord> events;
  std::vector<DebugMessage> debug_log;
  std::vector<AssertionRecord> assertions;
  std::vector<SendRecord> sends;
  std::vector<MpMessage> mp_received;

  std::vector<std::string> screen;  // 25 rows of 80 characters
  uint16_t cursor = 0;
  std::map<uint16_t, std::vector<uint8_t>> serial;  // by UART base, the bytes each one sent
  std::vector<uint64_t> breakpoints_ns;
  std::map<std::string, IoStats> io_stats;

  bool expect_present = false;  // the scenario has an [expect] block
  std::vector<ExpectFailure> failures;

  struct Image {
    std::string path;
    uint32_t base;
    uint32_t size;
  };
  std::optional<Image> image;  // the built image the run used instead of the linked module
};

// failures: what CheckExpectations found.
RunReport MakeReport(const Scenario &scenario, const ScenarioRun &run, const Machine &machine,
                     const std::vector<ExpectFailure> &failures = {});

nlohmann::json ReportJson(const RunReport &report);

struct TextReportStyle {
  const uint8_t *screen_cells = nullptr;  // the 4000-byte text page, for the attribute colours
  render::AnsiColour colour = render::AnsiColour::kNone;
};

// The same content for a person: the screen in a frame, then the serial console, the decoded debug
// log, assertions, sends, what the processor received, the CRIC status in words, the expectations.
std::string RenderTextReport(const RunReport &report, const TextReportStyle &style = {});

// "ERROR|INFO" for a debug level mask.
std::string DebugLevelNames(uint32_t level);

// "0x80000002"
std::string Hex32(uint32_t value);
// Printable ASCII and line feeds as they are; \r, \t and \\ escaped; other bytes as \xHH.
std::string EscapeSerial(const std::vector<uint8_t> &bytes);
// "0x3F8": a UART as the report names it.
std::string UartName(uint16_t base);

}  // namespace sim

#endif
