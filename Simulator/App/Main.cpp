// logkel-sim: runs a scenario on the simulated platform and prints what the platform saw.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "Simulator/Report/Report.h"
#include "Simulator/Scenario/Scenario.h"

int main(int argc, char **argv) {
  CLI::App app{"Boots the log module on the simulated platform and runs a scenario."};
  std::string file;
  bool json = false;
  bool record = false;
  app.add_option("scenario", file, "scenario file (TOML); without one the built-in default runs");
  app.add_flag("--json", json, "print the report as JSON");
  app.add_flag("--record-accesses", record, "keep the port and MMIO access logs (slow for long waits)");
  CLI11_PARSE(app, argc, argv);

  sim::Scenario scenario;
  try {
    scenario = file.empty() ? sim::DefaultScenario() : sim::LoadScenario(file);
  } catch (const sim::ScenarioError &e) {
    std::cerr << "logkel-sim: " << e.what() << "\n";
    return 2;
  }
  scenario.config.record_accesses = record;

  sim::Machine machine(scenario.config);
  sim::ScenarioRun run = sim::RunScenario(scenario, machine);
  nlohmann::json report = sim::BuildReport(scenario, run, machine);
  if (json) {
    std::cout << report.dump(2) << "\n";
  } else {
    std::cout << sim::RenderTextReport(report);
  }
  return run.outcome.kind == sim::Outcome::completed ? 0 : 1;
}
