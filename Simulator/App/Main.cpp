// logkel-sim: boots the log module on the simulated platform, runs a scenario and shows what the
// platform would show: the screen, the serial console, the debug log, what the processor received.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "Commands.h"
#include "OutputFile.h"
#include "Terminal.h"
#include "Reference.h"
#include "Simulator/Scenario/Builtin.h"

namespace {

constexpr char kOutOfMemory[] = "logkel-sim: out of memory: the run needed more than the process could allocate\n";

// Unwinding to main's catch is not always possible: nlohmann's destructors allocate, and an allocation
// that fails inside them, or in module code, would end in std::terminate. So the first failure ends
// the process here, with the message and the exit status a user can tell apart from a crash.
void OutOfMemory() {
  sim::RemoveUnfinishedOutputs();
  const ssize_t written = write(STDERR_FILENO, kOutOfMemory, sizeof kOutOfMemory - 1);
  (void)written;
  _exit(sim::kExitOutOfMemory);
}

int Run(int argc, char **argv) {
  CLI::App app{"Runs the log module on a simulated platform: without a command, the default scenario."};
  app.set_version_flag("--version", std::string("logkel-sim ") + LOGKEL_VERSION);
  app.require_subcommand(0, 1);

  sim::RunOptions options;
  std::vector<CLI::Option *> named_files;  // options that name a file: an empty name is refused
  auto add_run_options = [&options, &named_files](CLI::App *cmd) {
    cmd->add_flag("--json", options.json, "print the report as JSON");
    named_files.push_back(
        cmd->add_option("--screenshot", options.screenshot, "write the text screen as a 720x400 PNG"));
    named_files.push_back(cmd->add_option("--font", options.font, "console font (.psf or .psf.gz) for the screenshot"));
    named_files.push_back(
        cmd->add_option("--trace", options.trace, "write every port/MMIO access and PEI service call to a file"));
    named_files.push_back(cmd->add_option("--vcd", options.vcd,
                                          "write the waveforms to a value change dump (ns, platform time): "
                                          "cric_gpo, gpo_poll, com1_tx, com2_tx"));
    cmd->add_flag("--record-accesses", options.record_accesses, "keep the access logs even without --trace");
    cmd->add_option_function<std::string>(
           "--clock", [&options](const std::string &mode) { options.step_clock = mode == "step"; },
           "how platform time is kept: exact (the default) or step (every primitive at its base cost, "
           "nothing skipped: slow, the definition of exact)")
        ->check(CLI::IsMember({"exact", "step"}));
    named_files.push_back(
        cmd->add_option("--image", options.image,
                        "run this built IA32 PE32 PEIM (.efi) on an emulated CPU instead of the module built in"));
  };

  // The top level also takes a scenario file, as earlier versions did.
  std::string file;
  app.add_option("scenario", file, "scenario file (TOML); same as `run FILE`");
  add_run_options(&app);

  CLI::App *list = app.add_subcommand("list", "list the built-in scenarios");
  bool list_json = false;
  list->add_flag("--json", list_json, "print the list as JSON: an array of {name, description}");

  // The reference tables, from the tables the program itself reads and returns by.
  bool markdown = false;
  CLI::App *keys = app.add_subcommand("keys", "list the keys a scenario file may hold");
  CLI::App *faults = app.add_subcommand("faults", "list the fault points a [[fault]] call may name");
  CLI::App *exit_codes = app.add_subcommand("exit-codes", "list the exit statuses and what each means");
  for (CLI::App *cmd : {keys, faults, exit_codes}) cmd->add_flag("--markdown", markdown, "print a Markdown table");

  std::vector<std::string> targets;
  bool all = false;
  CLI::App *run = app.add_subcommand("run", "run built-in scenarios by name, or scenario files");
  run->add_option("scenario", targets, "built-in scenario name or TOML file (several allowed)");
  run->add_flag("--all", all, "run every built-in scenario");
  add_run_options(run);

  // What a scenario says once read, for tools that run it elsewhere: JSON is its only form.
  std::string plan_target;
  CLI::App *plan = app.add_subcommand("plan", "print a scenario as parsed, every default filled in, as JSON");
  plan->add_option("scenario", plan_target, "built-in scenario name or TOML file")->required();
  plan->add_flag("--json", "the form of the plan (the only one)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e) == 0 ? sim::kExitOk : sim::kExitBadScenario;
  }

  // Asked for and silently not done would look like success.
  for (const CLI::Option *option : named_files) {
    if (option->count() > 0 && option->as<std::string>().empty()) {
      std::cerr << "logkel-sim: " << option->get_name() << ": an empty file name\n";
      return sim::kExitBadInputOrOutput;
    }
  }
  if (!options.font.empty() && options.screenshot.empty()) {
    std::cerr << "logkel-sim: --font: used only with --screenshot\n";
    return sim::kExitBadInputOrOutput;
  }

  if (*list) return sim::ListScenarios(list_json);
  if (*plan) return sim::PlanScenario(plan_target);
  if (*keys || *faults || *exit_codes) {
    (*keys ? sim::PrintScenarioKeys : *faults ? sim::PrintFaultPoints : sim::PrintExitCodes)(std::cout, markdown);
    return sim::kExitOk;
  }
  if (*run) {
    if (all)
      for (unsigned i = 0; i < sim::kBuiltinScenarioCount; ++i) targets.push_back(sim::kBuiltinScenarios[i].name);
    if (targets.empty()) {
      std::cerr << "logkel-sim run: name a scenario (see `logkel-sim list`) or give --all\n";
      return sim::kExitBadScenario;
    }
    return sim::RunScenarios(targets, options);
  }
  return sim::RunScenarios(file.empty() ? std::vector<std::string>{} : std::vector<std::string>{file}, options);
}

// A standard stream that was closed: /dev/null takes its number, so no file the program opens becomes
// the report by mistake. True when it was closed.
bool HoldClosedStream(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (null >= 0 && null != fd) close(null);
  return true;
}

// The report is the program's answer: one that did not reach stdout is a failed run, not a quiet one.
int ReportWritten(int status, bool stdout_closed) {
  std::cout.flush();
  errno = 0;
  const bool failed = stdout_closed || !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return status;
  const int reason = stdout_closed ? EBADF : sim::StdoutError() != 0 ? sim::StdoutError() : errno;
  std::cerr << "logkel-sim: stdout: cannot write the report: " << (reason != 0 ? std::strerror(reason) : "write failed")
            << "\n";
  return std::max(status, sim::kExitBadInputOrOutput);
}

}  // namespace

int main(int argc, char **argv) {
  HoldClosedStream(STDIN_FILENO);
  const bool stdout_closed = HoldClosedStream(STDOUT_FILENO);
  HoldClosedStream(STDERR_FILENO);
  sim::RemoveOutputsOnSignals();
  // The scenario limits keep a run within a few hundred MB; this is the backstop (a 32-bit process has
  // 4 GB at most, less under a ulimit).
  std::set_new_handler(OutOfMemory);
  try {
    return ReportWritten(Run(argc, argv), stdout_closed);
  } catch (const std::bad_alloc &) {  // an array length past what new can ask for
    std::cerr << kOutOfMemory;
    return sim::kExitOutOfMemory;
  }
}
