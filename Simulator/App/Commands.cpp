// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <tuple>

#include <Library/PeimEntryPoint.h>

#include "Render/PngScreen.h"
#include "Simulator/Binary/ImageModule.h"
#include "Simulator/Report/Report.h"
#include "Simulator/Scenario/Builtin.h"
#include "Simulator/Scenario/Plan.h"
#include "Simulator/Scenario/Scenario.h"
#include "Simulator/Scenario/TerminalText.h"
#include "Simulator/Waveform/PlatformWaveforms.h"
#include "Terminal.h"
#include "Trace.h"

#include <sys/stat.h>

namespace sim {
namespace {

Scenario Load(const std::string &target) {
  // A path that exists is the user's file, never shadowed by a built-in of the same name.
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return LoadScenario(target);
  if (const BuiltinScenario *builtin = FindBuiltinScenario(target)) {
    return ParseScenario(builtin->text, std::string(builtin->name) + ".toml");
  }
  if (target.find('/') == std::string::npos && target.find(".toml") == std::string::npos) {
    throw ScenarioError(target, 0, "(name)", "no built-in scenario of that name (see `logkel-sim list`) and no file");
  }
  return LoadScenario(target);
}

struct Result {
  int status;
  nlohmann::json report;
};

// An output file that the run writes as it goes, opened before anything runs.
struct Outputs {
  std::ofstream trace, vcd;
};

// A file of the run that could not be written: exit status 2.
int Written(std::ofstream &file, const char *what, const std::string &path) {
  file.close();
  if (file) return kExitOk;
  std::cerr << "logkel-sim: " << what << ": " << TerminalText(path) << ": cannot write: " << std::strerror(errno)
            << "\n";
  return kExitBadInputOrOutput;
}

// Runs one scenario; reports go to stdout unless several scenarios are run as JSON.
// font: for the screenshot, read before anything ran.
Result RunOne(const Scenario &scenario, const RunOptions &options, const render::PsfFont *font, ImageModule *image,
              Outputs &files, Progress &progress, const std::string &prefix) {
  MachineConfig config = scenario.config;
  config.record_accesses = options.record_accesses;
  if (options.step_clock) config.clock_mode = ClockMode::step;
  config.module = image;
  if (image == nullptr) config.module_entry = &_ModuleEntryPoint;
  BoardConfig board = scenario.board;
  // The trace and the waveforms go to their files as the run makes them: the machine keeps none of it.
  std::optional<TraceWriter> trace;
  if (files.trace.is_open()) {
    config.trace = &trace.emplace(files.trace);
    board.trace = &*trace;
  }
  std::optional<PlatformWaveforms> waves;
  if (files.vcd.is_open()) board.trace = &waves.emplace(files.vcd, board.trace);
  Machine machine(config, OnPlatform(board));
  if (waves) waves->Attach(machine);
  progress.Show(prefix + TerminalText(scenario.name, kMessageValueBytes) + ": running" +
                (board.mp.ack == MpConfig::never ? " (the processor never answers: 6 s of platform time)" : ""));
  const ScenarioRun run = RunScenario(scenario, machine);
  progress.Clear();
  if (waves) waves->Finish(machine);

  const std::vector<ExpectFailure> failures = CheckExpectations(scenario.expect, run, machine);
  RunReport report = MakeReport(scenario, run, machine, failures);
  if (image != nullptr) report.image = RunReport::Image{options.image, image->Base(), image->Size()};
  Result result{failures.empty() ? kExitOk : kExitExpectFailed, ReportJson(report)};

  if (waves) result.status = std::max(result.status, Written(files.vcd, "vcd", options.vcd));
  if (trace) {
    const int written = Written(files.trace, "trace", options.trace);
    result.status = std::max(result.status, written);
    if (written == kExitOk && trace->Cut()) {
      std::cerr << "logkel-sim: the trace in " << TerminalText(options.trace) << " stops after " << kTraceLineLimit
                << " lines; the run went on to its end\n";
    }
  }
  if (font != nullptr) {
    std::string error;
    if (!render::WriteScreenshot(render::TextScreen{machine.Memory().Vga().page}, *font, options.screenshot, {},
                                 &error)) {
      std::cerr << "logkel-sim: screenshot: " << TerminalText(error) << "\n";
      result.status = std::max(result.status, kExitBadInputOrOutput);
    }
  }
  if (!options.json) {
    std::cout << RenderTextReport(report, {machine.Memory().Vga().page, StdoutColour()});
  }
  return result;
}

}  // namespace

// The line `list` shows for a built-in scenario, or why it cannot be read.
static std::string BuiltinDescription(const BuiltinScenario &b) {
  try {
    return ParseScenario(b.text, std::string(b.name) + ".toml").description;
  } catch (const ScenarioError &e) {
    return std::string("(unreadable: ") + e.what() + ")";
  }
}

int ListScenarios(bool json) {
  if (json) {
    nlohmann::json list = nlohmann::json::array();
    for (unsigned i = 0; i < kBuiltinScenarioCount; ++i) {
      const BuiltinScenario &b = kBuiltinScenarios[i];
      list.push_back({{"name", b.name}, {"description", BuiltinDescription(b)}});
    }
    std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return kExitOk;
  }
  size_t width = 0;
  for (unsigned i = 0; i < kBuiltinScenarioCount; ++i)
    width = std::max(width, std::string(kBuiltinScenarios[i].name).size());
  for (unsigned i = 0; i < kBuiltinScenarioCount; ++i) {
    const BuiltinScenario &b = kBuiltinScenarios[i];
    std::printf("%-*s  %s\n", static_cast<int>(width), b.name,
                TerminalText(BuiltinDescription(b), kMessageValueBytes).c_str());
  }
  return kExitOk;
}

int PlanScenario(const std::string &target) {
  try {
    std::cout << ScenarioPlan(Load(target)).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } catch (const ScenarioError &e) {
    std::cerr << "logkel-sim: " << e.what() << "\n";
    return kExitBadScenario;
  }
  return kExitOk;
}

int RunScenarios(const std::vector<std::string> &targets, const RunOptions &options) {
  // Read every file first: a bad one stops everything before anything runs.
  std::vector<Scenario> scenarios;
  try {
    if (targets.empty()) scenarios.push_back(DefaultScenario());
    for (const std::string &target : targets) scenarios.push_back(Load(target));
  } catch (const ScenarioError &e) {
    std::cerr << "logkel-sim: " << e.what() << "\n";
    return kExitBadScenario;
  }
  if (scenarios.size() > 1 && (!options.screenshot.empty() || !options.trace.empty() || !options.vcd.empty())) {
    std::cerr << "logkel-sim: --screenshot, --trace and --vcd take one scenario\n";
    return kExitBadScenario;
  }
  // A font that cannot be used is an input that cannot be read: found out before the run, not after.
  std::optional<render::PsfFont> font;
  if (!options.screenshot.empty()) {
    std::string error;
    font = render::LoadScreenshotFont(options.font, &error);
    if (!font) {
      std::cerr << "logkel-sim: screenshot: " << TerminalText(error) << "\n";
      return kExitBadScenario;
    }
  }

  // Outputs that cannot be written are found out before the run, like inputs; the screenshot file is
  // created now (empty) and written after the run.
  Outputs files;
  for (auto [file, what, path] :
       {std::tuple{&files.trace, "trace", &options.trace}, std::tuple{&files.vcd, "vcd", &options.vcd}}) {
    if (path->empty()) continue;
    file->open(*path, std::ios::binary | std::ios::trunc);
    if (!file->is_open()) {
      std::cerr << "logkel-sim: " << what << ": " << TerminalText(*path) << ": cannot write: " << std::strerror(errno)
                << "\n";
      return kExitBadInputOrOutput;
    }
  }
  if (!options.screenshot.empty()) {
    if (std::FILE *f = std::fopen(options.screenshot.c_str(), "ab")) {
      std::fclose(f);
    } else {
      std::cerr << "logkel-sim: screenshot: " << TerminalText(options.screenshot)
                << ": cannot write: " << std::strerror(errno) << "\n";
      return kExitBadInputOrOutput;
    }
  }

  // An image that cannot run is an input that cannot be read: one line, before anything runs.
  std::unique_ptr<ImageModule> image;
  if (!options.image.empty()) {
    std::string error;
    image = ImageModule::Open(options.image, &error);
    if (!image) {
      std::cerr << "logkel-sim: image: " << TerminalText(options.image) << ": " << TerminalText(error) << "\n";
      return kExitBadInputOrOutput;
    }
  }

  Progress progress;
  int status = kExitOk;
  nlohmann::json all = nlohmann::json::array();
  std::vector<std::string> failed;
  for (size_t i = 0; i < scenarios.size(); ++i) {
    const std::string prefix = scenarios.size() > 1
                                   ? "[" + std::to_string(i + 1) + "/" + std::to_string(scenarios.size()) + "] "
                                   : "";
    if (!options.json && i > 0) std::cout << "\n" << std::string(86, '=') << "\n";
    Result r = RunOne(scenarios[i], options, font ? &*font : nullptr, image.get(), files, progress, prefix);
    status = std::max(status, r.status);
    if (r.status != kExitOk) failed.push_back(scenarios[i].name);
    all.push_back(std::move(r.report));
  }
  // Text that is not UTF-8 (a file name, half a character on the screen) shows as U+FFFD.
  if (options.json) {
    std::cout << (all.size() == 1 ? all[0] : all).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  if (scenarios.size() > 1 && !options.json) {
    std::cout << "\n" << scenarios.size() - failed.size() << " of " << scenarios.size() << " scenarios as expected";
    for (const std::string &name : failed) std::cout << (name == failed.front() ? "; not: " : ", ") << name;
    std::cout << "\n";
  }
  return status;
}

}  // namespace sim
