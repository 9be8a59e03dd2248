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
#include "OutputFile.h"
#include "Terminal.h"
#include "Trace.h"

#include <sys/stat.h>
#include <unistd.h>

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

// The files of a run, each written under a temporary name and renamed when complete: the trace and
// the waveforms as the run makes them, the screenshot after it.
struct Outputs {
  std::unique_ptr<OutputFile> trace_file, vcd_file, screenshot_file;
  std::ofstream trace, vcd;
};

int CannotWrite(const char *what, const std::string &path, const std::string &reason) {
  std::cerr << "logkel-sim: " << what << ": " << TerminalText(path) << ": cannot write: " << reason << "\n";
  return kExitBadInputOrOutput;
}

// A file of the run, closed and put in place; exit status 2 when any of it could not be written.
int Written(std::ofstream &stream, OutputFile &file, const char *what, const std::string &path) {
  errno = 0;
  stream.close();
  if (!stream) return CannotWrite(what, path, errno != 0 ? std::strerror(errno) : "write failed");
  std::string error;
  if (!file.Commit(&error)) return CannotWrite(what, path, error);
  return kExitOk;
}

// An output that is an input, another output or the report's file would destroy it: refused, naming
// both, before anything is opened for writing.
int CheckOutputsApart(const std::vector<std::string> &targets, const RunOptions &options) {
  struct Named {
    std::string what, path;
  };
  std::vector<Named> inputs;
  for (const std::string &target : targets) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) inputs.push_back({"the scenario file", target});
  }
  if (!options.font.empty()) inputs.push_back({"the --font file", options.font});
  if (!options.image.empty()) inputs.push_back({"the --image file", options.image});
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) inputs.push_back({"the report (stdout)", "/dev/stdout"});
  for (auto [what, path] : {std::pair{"trace", &options.trace}, std::pair{"vcd", &options.vcd},
                            std::pair{"screenshot", &options.screenshot}}) {
    if (path->empty()) continue;
    const std::string identity = FileIdentity(*path);
    for (const Named &other : inputs) {
      if (FileIdentity(other.path) != identity) continue;
      std::cerr << "logkel-sim: " << what << ": " << TerminalText(*path) << ": is " << other.what
                << (other.path == "/dev/stdout" ? "" : " " + TerminalText(other.path))
                << "; writing it would destroy it\n";
      return kExitBadInputOrOutput;
    }
    inputs.push_back({std::string("the --") + what + " file", *path});
  }
  return kExitOk;
}

// Straight to stdout: the text of a long run's report would be as large again as its tree. Text that
// is not UTF-8 (a file name, half a character on the screen) shows as U+FFFD.
void PrintJson(const nlohmann::json &report) {
  errno = 0;
  nlohmann::detail::serializer<nlohmann::json> out(nlohmann::detail::output_adapter<char>(std::cout), ' ',
                                                   nlohmann::json::error_handler_t::replace);
  out.dump(report, true, false, 2);
  std::cout << "\n" << std::flush;
  NoteStdoutState();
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
  // The JSON form only when it is printed: for a long run it is the largest thing the program holds.
  Result result{failures.empty() ? kExitOk : kExitExpectFailed, options.json ? ReportJson(report) : nlohmann::json()};

  if (waves) result.status = std::max(result.status, Written(files.vcd, *files.vcd_file, "vcd", options.vcd));
  if (trace) {
    const int written = Written(files.trace, *files.trace_file, "trace", options.trace);
    result.status = std::max(result.status, written);
    if (written == kExitOk && trace->Cut()) {
      std::cerr << "logkel-sim: the trace in " << TerminalText(options.trace) << " stops after " << kTraceLineLimit
                << " lines; the run went on to its end\n";
    }
  }
  if (font != nullptr) {
    std::string error;
    if (!render::WriteScreenshot(render::TextScreen{machine.Memory().Vga().page}, *font,
                                 files.screenshot_file->WritePath(), {}, &error) ||
        !files.screenshot_file->Commit(&error)) {
      result.status = std::max(result.status, CannotWrite("screenshot", options.screenshot, error));
    }
  }
  if (!options.json) {
    PrintReport(RenderTextReport(report, {machine.Memory().Vga().page, StdoutColour()}));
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
  if (const int refused = CheckOutputsApart(targets, options); refused != kExitOk) return refused;

  // Outputs that cannot be written are found out before the run, like inputs: each is made now under
  // its temporary name, and what the final name held stays until the run has written the new file.
  Outputs files;
  for (auto [file, what, path] :
       {std::tuple{&files.trace_file, "trace", &options.trace}, std::tuple{&files.vcd_file, "vcd", &options.vcd},
        std::tuple{&files.screenshot_file, "screenshot", &options.screenshot}}) {
    if (path->empty()) continue;
    std::string error;
    *file = OutputFile::Create(*path, &error);
    if (!*file) return CannotWrite(what, *path, error);
  }
  for (auto [stream, file, what, path] : {std::tuple{&files.trace, &files.trace_file, "trace", &options.trace},
                                          std::tuple{&files.vcd, &files.vcd_file, "vcd", &options.vcd}}) {
    if (!*file) continue;
    stream->open((*file)->WritePath(), std::ios::binary | std::ios::trunc);
    if (!stream->is_open()) return CannotWrite(what, *path, std::strerror(errno));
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
  if (options.json) {
    PrintJson(all.size() == 1 ? all[0] : all);
  }
  if (scenarios.size() > 1 && !options.json) {
    std::cout << "\n" << scenarios.size() - failed.size() << " of " << scenarios.size() << " scenarios as expected";
    for (const std::string &name : failed) std::cout << (name == failed.front() ? "; not: " : ", ") << name;
    std::cout << "\n";
  }
  return status;
}

}  // namespace sim
