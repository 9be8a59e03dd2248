// The commands of logkel-sim. Each returns the program's exit status (kExitCodes).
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
constexpr int kExitSignalBase = 128;  // + the signal's number

// What each status means, for `logkel-sim exit-codes` (the table of docs/Simulator.md).
struct ExitCode {
  int code;
  const char *meaning;
  const char *shown = nullptr;  // the status as the table shows it, when not just the code
};
inline constexpr ExitCode kExitCodes[] = {
    {kExitOk, "every run went as its scenario expects"},
    {kExitExpectFailed,
     "an expectation failed: an `[expect]` item, or the outcome (a run that ends in a dead loop, at the platform "
     "time limit or in an image fault, unless `[expect] outcome` expects that)"},
    {kExitBadScenario,
     "an input that cannot be read or an output that cannot be written (a scenario file, a key or value, a font, an "
     "image, a trace, vcd or screenshot file, the report on stdout, the command line), or an output file that is an "
     "input, another output or the report's file; nothing runs, or the report is incomplete"},
    {kExitOutOfMemory, "the process ran out of memory"},
    {kExitSignalBase,
     "stopped by signal N (SIGHUP 129, SIGINT 130, SIGPIPE 141, SIGTERM 143): the unfinished output files are removed "
     "and what their names held before stays",
     "128 + N"},
};

struct RunOptions {
  bool json = false;
  std::string screenshot;  // PNG path
  std::string font;        // console font for the screenshot; empty: the system's
  std::string trace;       // trace file path
  std::string vcd;         // waveform file path (value change dump)
  bool record_accesses = false;
  bool step_clock = false;  // --clock step: every primitive at its base cost, nothing skipped
  std::string image;        // a built IA32 PEIM to run on the emulated CPU instead of the linked module
};

// json: an array of {name, description}.
int ListScenarios(bool json);
// The scenario as parsed, in JSON (Simulator/Scenario/Plan.h); 2 when it cannot be read, like `run`.
int PlanScenario(const std::string &target);
// Each target is a built-in scenario name or a TOML file; an empty list runs the default scenario.
int RunScenarios(const std::vector<std::string> &targets, const RunOptions &options);

}  // namespace sim

#endif
