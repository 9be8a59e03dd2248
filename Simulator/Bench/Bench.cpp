// logkel-bench: how much faster the simulator runs the hung-processor scenario than QEMU does, how long
// that scenario takes in one process, how many boot-plus-send runs the simulator does per second in one
// process, the same two for a built image on the emulated CPU, and how long a short logkel-sim run takes
// from start to exit; each figure beside its goal.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QemuTimer.h"
#include "Simulator/Binary/ImageModule.h"
#include "Simulator/Core/Machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRatioTarget = 300.0;
constexpr double kHungTargetMs = 1.0;
constexpr double kRunsTarget = 100000.0;
constexpr double kShortRunTargetMs = 1.2;
constexpr double kImageHungSpeedup = 50.0;  // platform time over wall time, the image on the emulated CPU
constexpr double kImageRunsTarget = 2000.0;

const char *Verdict(bool met) { return met ? "met" : "MISSED"; }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The hung processor: the entry, one log entry whose handshake is never cleared (the 6-second wait),
// the failure notice on screen and serial port.
struct HungResult {
  double wall_s;
  double platform_s;
  bool notice_shown;
};

HungResult RunHung(sim::ModuleCode *module = nullptr) {
  sim::MachineConfig config;
  config.record_accesses = false;
  config.module = module;
  config.mp.ack = sim::MpConfig::never;
  const auto start = Clock::now();
  sim::Machine machine(config);
  machine.Boot();
  machine.Send(1, std::vector<uint8_t>{'h', 'u', 'n', 'g'});
  const double wall = Seconds(start);
  return {wall, machine.NowNs() / 1e9, machine.ScreenRow(5).rfind("300-IMPORTANT", 0) == 0};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Boot plus one healthy send, each run on a fresh machine as a new boot, which starts from what the first
// one learned about the delay loops. Runs per second; *all_ok false when a run did not succeed.
double BootSendRate(sim::ModuleCode *module, double seconds, long *runs_out, bool *all_ok) {
  sim::MachineConfig config;
  config.record_accesses = false;
  config.module = module;
  {
    sim::Machine first(config);
    first.Boot();
    first.Send(1, std::vector<uint8_t>{'P'});
    config.spin_hints = first.SpinHints();
  }
  const std::vector<uint8_t> entry = {'P', 'O', 'S', 'T', ' ', '2', '1'};
  long runs = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    for (int i = 0; i < 64; ++i, ++runs) {
      sim::Machine machine(config);
      *all_ok &= machine.Boot() == EFI_SUCCESS;
      *all_ok &= machine.Send(1, entry).status == EFI_SUCCESS;
    }
    elapsed = Seconds(start);
  } while (elapsed < seconds);
  *runs_out = runs;
  return runs / elapsed;
}

// The same two figures for a built image on the emulated CPU, beside the linked module's.
bool ImageFigures(const std::string &path, int repeats, double seconds, double native_hung_s, double native_rate) {
  std::string error;
  std::unique_ptr<sim::ImageModule> image = sim::ImageModule::Open(path, &error);
  std::printf("a built image on the emulated CPU (%s)\n", path.c_str());
  if (!image) {
    std::printf("  not measured: %s\n", error.c_str());
    return false;
  }
  std::vector<double> walls;
  HungResult hung{};
  for (int i = 0; i < repeats; ++i) {
    hung = RunHung(image.get());
    walls.push_back(hung.wall_s);
  }
  const double wall = Median(walls);
  const double speedup = hung.platform_s / wall;
  std::printf(
      "  hung       %10.2f ms wall  (median of %d; %.0f x platform time, %.0f x the linked module's time; "
      "notice %s; goal >= %.0f x platform time: %s)\n",
      wall * 1e3, repeats, speedup, wall / native_hung_s, hung.notice_shown ? "shown" : "MISSING", kImageHungSpeedup,
      Verdict(speedup >= kImageHungSpeedup));
  long runs = 0;
  bool all_ok = true;
  const double rate = BootSendRate(image.get(), seconds, &runs, &all_ok);
  std::printf("  boot+send  %10.0f runs/s  (%ld runs%s; %.0f x fewer than the linked module; goal >= %.0f: %s)\n", rate,
              runs, all_ok ? "" : ", SOME FAILED", native_rate / rate, kImageRunsTarget,
              Verdict(rate >= kImageRunsTarget));
  return all_ok && hung.notice_shown;
}

// One run of the program from spawn to exit, its output to /dev/null; nullopt when it cannot run or fails.
std::optional<double> TimeProgram(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return Seconds(start);
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"Simulator speed: the hung-processor scenario against QEMU, and boot-plus-send runs per second"};
  std::string kernel = LOGKEL_DEFAULT_BOOT_ELF;
  std::string sim_program = LOGKEL_DEFAULT_SIM;
  std::string reference_sim;
  int short_repeats = 51;
  int sim_repeats = 21;
  int qemu_repeats = 1;
  double runs_seconds = 2.0;
  bool no_qemu = false;
  app.add_option("--boot-elf", kernel, "QEMU boot program (ia32 build: Image/Boot/LogKelBoot.elf)");
  app.add_option("--sim-repeats", sim_repeats, "simulator runs of the hung scenario (median)")
      ->check(CLI::PositiveNumber);
  app.add_option("--qemu-repeats", qemu_repeats, "QEMU runs of the hung scenario (median)")->check(CLI::PositiveNumber);
  app.add_option("--seconds", runs_seconds, "how long to count boot-plus-send runs")->check(CLI::PositiveNumber);
  app.add_flag("--no-qemu", no_qemu, "only the simulator's figures");
  app.add_option("--sim", sim_program, "logkel-sim, timed on a short run (run healthy)");
  app.add_option("--reference-sim", reference_sim,
                 "another logkel-sim (an older build) timed in turn with --sim, for the ratio of the two");
  app.add_option("--short-repeats", short_repeats, "short logkel-sim runs (median)")->check(CLI::PositiveNumber);
  std::string image = LOGKEL_DEFAULT_IMAGE;
  app.add_option("--image", image,
                 "a built image to time on the emulated CPU (default: the EDK II build's; '' for none)");
  CLI11_PARSE(app, argc, argv);

  std::vector<double> sim_walls;
  HungResult hung{};
  for (int i = 0; i < sim_repeats; ++i) {
    hung = RunHung();
    sim_walls.push_back(hung.wall_s);
  }
  const double sim_wall = Median(sim_walls);

  std::printf("hung-processor scenario (one log entry never acknowledged: 6-second wait, then the notice)\n");
  std::printf("  simulator  %10.2f ms wall  (median of %d; platform time %.3f s; notice %s; goal <= %.1f ms: %s)\n",
              sim_wall * 1e3, sim_repeats, hung.platform_s, hung.notice_shown ? "shown" : "MISSING", kHungTargetMs,
              Verdict(sim_wall * 1e3 <= kHungTargetMs));

  if (!no_qemu) {
    std::vector<double> qemu_walls;
    std::string error;
    for (int i = 0; i < qemu_repeats && error.empty(); ++i) {
      // The boot program's hung scenario ends in the serial library's assertion, just after the notice.
      const auto s = bench::TimeQemu({kernel, "clear=never generic=0", "status assert", 120.0}, &error);
      if (s) qemu_walls.push_back(*s);
    }
    if (qemu_walls.empty()) {
      std::printf("  QEMU       not measured: %s (%s)\n", error.c_str(), kernel.c_str());
    } else {
      const double qemu_wall = Median(qemu_walls);
      const double ratio = qemu_wall / sim_wall;
      std::printf("  QEMU       %10.2f ms wall  (median of %zu; %s clear=never)\n", qemu_wall * 1e3, qemu_walls.size(),
                  kernel.c_str());
      std::printf("  ratio      %10.0f x         (goal >= %.0f x: %s)\n", ratio, kRatioTarget,
                  Verdict(ratio >= kRatioTarget));
    }
  }

  long runs = 0;
  bool all_ok = true;
  const double rate = BootSendRate(nullptr, runs_seconds, &runs, &all_ok);
  const double elapsed = runs / rate;
  std::printf("boot plus one send, one process\n");
  std::printf("  %10.0f runs/s  (%ld runs in %.2f s%s; goal >= %.0f: %s)\n", rate, runs, elapsed,
              all_ok ? "" : ", SOME FAILED", kRunsTarget, Verdict(rate >= kRunsTarget));

  if (!image.empty()) all_ok &= ImageFigures(image, std::max(1, sim_repeats / 4), runs_seconds, sim_wall, rate);

  // Mostly start-up: the loader, static initialisers, one healthy boot and its report. With a reference
  // program the two take turns, so a busy machine slows both alike.
  std::vector<double> short_walls, reference_walls, empty_walls;
  bool short_ok = true;
  for (int i = 0; i < short_repeats && short_ok; ++i) {
    const auto s = TimeProgram({sim_program, "run", "healthy"});
    short_ok = s.has_value();
    if (s) short_walls.push_back(*s);
    if (const auto e = TimeProgram({LOGKEL_EMPTY_PROGRAM})) empty_walls.push_back(*e);
    if (!reference_sim.empty() && short_ok) {
      const auto r = TimeProgram({reference_sim, "run", "healthy"});
      short_ok = r.has_value();
      if (r) reference_walls.push_back(*r);
    }
  }
  std::printf("short logkel-sim run (run healthy, output to /dev/null)\n");
  if (!short_ok) {
    std::printf("  not measured: %s or %s did not run or failed\n", sim_program.c_str(), reference_sim.c_str());
    return 1;
  }
  const double short_ms = Median(short_walls) * 1e3;
  std::printf("  %10.2f ms wall  (median of %d; goal < %.1f ms: %s)\n", short_ms, short_repeats, kShortRunTargetMs,
              Verdict(short_ms < kShortRunTargetMs));
  if (!empty_walls.empty()) {
    const double empty_ms = Median(empty_walls) * 1e3;
    std::printf(
        "  %10.2f ms wall  for a program that only starts and ends, built the same way (in turn with the"
        " runs): the run itself adds %.2f ms\n",
        empty_ms, short_ms - empty_ms);
  }
  if (!reference_walls.empty()) {
    const double reference_ms = Median(reference_walls) * 1e3;
    std::printf("  reference  %.2f ms wall, ratio %.2f x (%s)\n", reference_ms, short_ms / reference_ms,
                reference_sim.c_str());
  }
  return all_ok && hung.notice_shown ? 0 : 1;
}
