// The commands of logkel-sim. Each returns the program's exit status: 0 when every run went as its
// scenario expects, 1 when an expectation failed (a run that did not complete included), 2 for an input
// that cannot be read or an output that cannot be written; main gives 3 when the process runs out of memory.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_APP_COMMANDS_H_
#define SIMULATOR_APP_COMMANDS_H_

#include <string>
#include <vector>

namespace sim {

constexpr int kExitOk = 0;
constexpr int kExitExpectFailed = 1;
constexpr int kExitBadScenario = 2;
constexpr int kExitBadInputOrOutput = kExitBadScenario;  // an output that cannot be written, too
constexpr int kExitOutOfMemory = 3;

struct RunOptions {
  bool json = false;
  std::string screenshot;  // PNG path
  std::string font;        // console font for the screenshot; empty: the system's
  std::string trace;       // trace file path
  std::string vcd;         // waveform file path (value change dump)
  bool record_accesses = false;
  std::string image;  // a built IA32 PEIM to run on the emulated CPU instead of the linked module
};

// json: an array of {name, description}.
int ListScenarios(bool json);
// Each target is a built-in scenario name or a TOML file; an empty list runs the default scenario.
int RunScenarios(const std::vector<std::string> &targets, const RunOptions &options);

}  // namespace sim

#endif
