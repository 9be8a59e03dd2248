// Scenario files: the platform a run starts from and the sends the consumer makes, in TOML.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_SCENARIO_SCENARIO_H_
#define SIMULATOR_SCENARIO_SCENARIO_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Simulator/Board/BoardConfig.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Scenario/Expect.h"
#include "Simulator/Scenario/TerminalText.h"

namespace sim {

// What one scenario may ask for, so that no file can take the process's stack or memory (docs/Simulator.md,
// "Limits"). Beyond any of them the file is refused like any other mistake.
constexpr std::size_t kMaxScenarioBytes = 16u << 20;
constexpr unsigned kMaxKeyParts = 32;          // parts of one dotted key or table name
constexpr unsigned kMaxValueNesting = 32;      // arrays and inline tables inside one another
constexpr std::size_t kMaxSends = 10000;       // [[send]] tables
constexpr std::size_t kMaxSendBytes = 0xFFFF;  // data or hex of one send: what its 16-bit length can say

struct SendStep {
  uint16_t type = 1;
  std::vector<uint8_t> data;
  std::optional<uint16_t> length;  // overrides data.size()
  bool null_data = false;
  std::optional<MpConfig::Ack> mp_ack;  // the processor's behaviour from this send on
};

// The length a send passes, and the buffer it passes: the bytes given, padded with zeros to the length so
// that the module never reads past them, and never empty (a send of no bytes still passes a real pointer).
// The one rule for every run of a scenario, in the simulator and on the OVMF platform (through the plan).
uint16_t SendLength(const SendStep &step);
std::vector<uint8_t> SendBuffer(const SendStep &step);

struct Scenario {
  std::string name;         // file name, or "default"
  std::string description;  // one line, for the scenario list
  MachineConfig config;
  BoardConfig board;
  std::vector<SendStep> sends;
  Expectations expect;
};

// "<file>:<line>: <key>: <problem>", what a user needs to find the mistake. The message is safe to
// print: control characters escaped, a long key or problem cut (the members keep the key whole).
class ScenarioError : public std::runtime_error {
 public:
  // problem_bytes: where the problem is cut; longer only for a problem that lists what is valid.
  ScenarioError(const std::string &file, uint32_t line, const std::string &key, const std::string &problem,
                std::size_t problem_bytes = kMessageValueBytes);
  std::string file;
  uint32_t line;
  std::string key;
};

Scenario LoadScenario(const std::string &path);
Scenario ParseScenario(const std::string &text, const std::string &name);

// The scenario compiled into the program (Simulator/Scenarios/default.toml).
Scenario DefaultScenario();

// What running a scenario produced, beside the machine's own records.
struct ScenarioRun {
  EFI_STATUS entry_status = EFI_NOT_STARTED;
  Outcome outcome;  // the first run that did not complete, or "completed"
};

// Boots the module on `machine` (built from scenario.config on the platform's board from
// scenario.board) and makes the sends in order; stops at a run that does not complete.
ScenarioRun RunScenario(const Scenario &scenario, Machine &machine);

}  // namespace sim

#endif
