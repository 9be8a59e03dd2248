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
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <Library/PeimEntryPoint.h>

#include "QemuTimer.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Binary/ImageModule.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Devices/Uart16550.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRatioTarget = 300.0;
constexpr double kHungTargetMs = 1.0;
constexpr double kRunsTarget = 150000.0;
constexpr double kShortRunTargetMs = 1.2;
constexpr double kImageHungSpeedup = 50.0;  // platform time over wall time, the image on the emulated CPU
constexpr double kImageRunsTarget = 2000.0;

const char *Verdict(bool met) { return met ? "met" : "MISSED"; }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A machine without access logs that runs the image, or the linked module when there is none.
sim::MachineConfig Config(sim::ModuleCode *module) {
  sim::MachineConfig config;
  config.record_accesses = false;
  config.module = module;
  config.module_entry = &_ModuleEntryPoint;
  return config;
}

// The hung processor: the entry, one log entry whose handshake is never cleared (the 6-second wait),
// the failure notice on screen and serial port. The platform is the one the QEMU boot program runs on:
// no NVRAM device window (the settings come through the Super I/O, where QEMU has a device whose every read
// answers 2: debug level 2, the second UART; the CMOS action byte answers 0, assertions continue), the
// ACPI timer decode as QEMU's firmware leaves it, and NVRAM as the boot program fills it, the failure
// flags of an earlier boot included.
constexpr uint8_t kQemuSettingsByte = 2;
std::vector<std::string> QemuPlatformDevices() {
  return {"-chardev", "null,id=sio",
          "-device",  "isa-debugcon,iobase=0x2f,chardev=sio,readback=" + std::to_string(kQemuSettingsByte),
          "-chardev", "null,id=cmos",
          "-device",  "isa-debugcon,iobase=0x73,chardev=cmos,readback=0"};
}

struct HungResult {
  double wall_s;
  double platform_s;
  double send_platform_s;
  bool notice_shown;
  EFI_STATUS send_status;
  uint8_t cric_status[2];
  std::string com1, com2;
  std::vector<std::string> screen;  // "row text" for each row that is not blank
};

std::string Trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

void QemuBoard(sim::MachineConfig *config, sim::BoardConfig *board) {
  board->mp.ack = sim::MpConfig::never;
  board->nvram_window = sim::NvramDevice::Mode::kAbsent;
  board->uart = kQemuSettingsByte;
  board->debug_level = kQemuSettingsByte;
  board->acpi_base = 0x600;
  board->acpi_enabled = true;
  config->assert_action = 0;
  // The boot program's 64 KiB of 0x5A around the settings bytes (which the board writes), then the flags.
  const std::pair<uint32_t, uint32_t> fills[] = {{0, 0x274}, {0x276, 0x427}, {0x42B, 0x4FE}, {0x500, 0x10000}};
  for (const auto &[from, to] : fills) config->nvram[from] = std::vector<uint8_t>(to - from, 0x5A);
  config->nvram[0x4FE] = {0x02, 0x02};
}

// hints: from an earlier machine of the process (its checked delay lengths), as a run of many boots starts.
HungResult RunHung(sim::ModuleCode *module = nullptr, std::vector<sim::SpinHint> *hints = nullptr) {
  sim::MachineConfig config = Config(module);
  if (hints != nullptr) config.spin_hints = *hints;
  sim::BoardConfig board;
  QemuBoard(&config, &board);
  const auto start = Clock::now();
  sim::Machine machine(config, sim::OnPlatform(board));
  machine.Boot();
  const uint64_t send_start = machine.Clock().NowNs();
  const EFI_STATUS status = machine.Send(1, std::vector<uint8_t>{'h', 'u', 'n', 'g'}).status;
  const double wall = Seconds(start);
  if (hints != nullptr) *hints = machine.Clock().SpinHints();
  HungResult r{wall,
               machine.Clock().NowNs() / 1e9,
               (machine.Clock().NowNs() - send_start) / 1e9,
               machine.Memory().ScreenRow(5).rfind("300-IMPORTANT", 0) == 0,
               status,
               {},
               {},
               {},
               {}};
  const std::vector<uint8_t> flags = machine.Memory().NvramBytes(0x4FE, 2);
  r.cric_status[0] = flags.at(0);
  r.cric_status[1] = flags.at(1);
  const sim::DiagnosticsDevices &d = sim::BoardOf(machine).Diagnostics();
  if (d.com1) r.com1.assign(d.com1->Sent().begin(), d.com1->Sent().end());
  if (d.com2) r.com2.assign(d.com2->Sent().begin(), d.com2->Sent().end());
  for (int row = 0; row < 25; ++row) {
    const std::string text = Trimmed(machine.Memory().ScreenRow(row));
    if (!text.empty()) r.screen.push_back(std::to_string(row) + " " + text);
  }
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Boot plus one healthy send, each run on a fresh machine as a new boot, which starts from what the first
// one learned about the delay loops. Runs per second; *all_ok false when a run did not succeed.
double BootSendRate(sim::ModuleCode *module, double seconds, long *runs_out, bool *all_ok) {
  sim::MachineConfig config = Config(module);
  const sim::BoardConfig board;
  {
    sim::Machine first(config, sim::OnPlatform(board));
    first.Boot();
    first.Send(1, std::vector<uint8_t>{'P'});
    config.spin_hints = first.Clock().SpinHints();
  }
  const std::vector<uint8_t> entry = {'P', 'O', 'S', 'T', ' ', '2', '1'};
  long runs = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    for (int i = 0; i < 64; ++i, ++runs) {
      sim::Machine machine(config, sim::OnPlatform(board));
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

struct Options {
  std::string kernel = LOGKEL_DEFAULT_BOOT_ELF;
  std::string sim_program = LOGKEL_DEFAULT_SIM;
  std::string reference_sim;
  std::string image = LOGKEL_DEFAULT_IMAGE;
  int short_repeats = 51;
  int sim_repeats = 21;
  int qemu_repeats = 1;
  int icount_shift = 5;
  double runs_seconds = 2.0;
  bool no_qemu = false;
};

void AddOptions(CLI::App &app, Options &o) {
  app.add_option("--boot-elf", o.kernel, "QEMU boot program (ia32 build: Image/Boot/LogKelBoot.elf)");
  app.add_option("--sim-repeats", o.sim_repeats, "simulator runs of the hung scenario (median)")
      ->check(CLI::PositiveNumber);
  app.add_option("--qemu-repeats", o.qemu_repeats, "QEMU runs of the hung scenario (median)")
      ->check(CLI::PositiveNumber);
  app.add_option("--icount-shift", o.icount_shift, "QEMU's -icount shift for the unpaced run (ns per instruction: 2^N)")
      ->check(CLI::Range(0, 10));
  app.add_option("--seconds", o.runs_seconds, "how long to count boot-plus-send runs")->check(CLI::PositiveNumber);
  app.add_flag("--no-qemu", o.no_qemu, "only the simulator's figures");
  app.add_option("--sim", o.sim_program, "logkel-sim, timed on a short run (run healthy)");
  app.add_option("--reference-sim", o.reference_sim,
                 "another logkel-sim (an older build) timed in turn with --sim, for the ratio of the two");
  app.add_option("--short-repeats", o.short_repeats, "short logkel-sim runs (median)")->check(CLI::PositiveNumber);
  app.add_option("--image", o.image,
                 "a built image to time on the emulated CPU (default: the EDK II build's; '' for none)");
}

// The hung scenario on the linked module, printed; its wall time is the median of the runs, each on a
// machine that starts from what the process's first one checked about the delays (whose first delay of
// a length runs round by round).
HungResult HungFigure(const Options &o) {
  std::vector<sim::SpinHint> hints;
  const HungResult first = RunHung(nullptr, &hints);
  std::vector<double> walls;
  HungResult hung{};
  for (int i = 0; i < o.sim_repeats; ++i) {
    std::vector<sim::SpinHint> again = hints;
    hung = RunHung(nullptr, &again);
    walls.push_back(hung.wall_s);
  }
  hung.wall_s = Median(walls);
  std::printf("hung-processor scenario (one log entry never acknowledged: 6-second wait, then the notice)\n");
  std::printf(
      "  simulator     %10.2f ms wall  (median of %d; platform time %.3f s, the send %.3f s; notice %s; goal <= %.1f "
      "ms: %s)\n",
      hung.wall_s * 1e3, o.sim_repeats, hung.platform_s, hung.send_platform_s, hung.notice_shown ? "shown" : "MISSING",
      kHungTargetMs, Verdict(hung.wall_s * 1e3 <= kHungTargetMs));
  std::printf("                %10.2f ms wall  for the process's first run, which checks the delay length\n",
              first.wall_s * 1e3);
  return hung;
}

// How the QEMU run ended, read from its boot log and serial ports in the simulator's terms.
struct QemuEnd {
  bool complete = false;  // the program reported and left
  HungResult end{};
};

QemuEnd ReadQemuEnd(const bench::QemuResult &q) {
  QemuEnd e;
  std::istringstream lines(q.log);
  unsigned status = 0, f0 = 0, f1 = 0, us = 0, row = 0;
  char text[96];
  bool sent = false, flags = false, timed = false;
  for (std::string line; std::getline(lines, line);) {
    if (std::sscanf(line.c_str(), "send 0 status 0x%x", &status) == 1) sent = true;
    else if (sent && !flags && std::sscanf(line.c_str(), "cric status %x %x", &f0, &f1) == 2) flags = true;
    else if (std::sscanf(line.c_str(), "report sends-us %u", &us) == 1) timed = true;
    else if (std::sscanf(line.c_str(), "report screen %u \"%95[^\"]\"", &row, text) == 2)
      e.end.screen.push_back(std::to_string(row) + " " + text);
  }
  e.complete = sent && flags && timed && q.log.find("boot done") != std::string::npos;
  e.end.send_status = status;
  e.end.cric_status[0] = static_cast<uint8_t>(f0);
  e.end.cric_status[1] = static_cast<uint8_t>(f1);
  e.end.send_platform_s = us / 1e6;
  e.end.com1 = q.com1;
  e.end.com2 = q.com2;
  return e;
}

// What differs between the simulated end and QEMU's; empty when they end the same way. The platform time
// is compared only where QEMU's clocks count instructions: paced by the host's, a loaded host stretches
// every poll's delay.
std::string EndDifference(const HungResult &sim, const QemuEnd &qemu, bool same_platform_time) {
  if (!qemu.complete) return "the boot program did not finish its report";
  const HungResult &q = qemu.end;
  std::string d;
  if (q.send_status != sim.send_status) d += " send status";
  if (q.cric_status[0] != sim.cric_status[0] || q.cric_status[1] != sim.cric_status[1]) d += " interface flags";
  if (q.com1 != sim.com1 || q.com2 != sim.com2) d += " serial text";
  if (q.screen != sim.screen) d += " screen text";
  // The boot program measures the send's platform time on QEMU's clocks to about 1 %.
  if (same_platform_time && std::abs(q.send_platform_s - sim.send_platform_s) > 0.02 * sim.send_platform_s)
    d += " platform time";
  return d.empty() ? d : "differs in" + d;
}

struct QemuMode {
  const char *name;
  std::vector<std::string> extra;
  const char *about;
};

// The boot program's run of the same scenario, median of the repeats; false when it ended otherwise.
bool QemuFigure(const Options &o, const HungResult &sim) {
  const std::string icount = "shift=" + std::to_string(o.icount_shift) + ",sleep=off";
  const QemuMode modes[] = {
      {"QEMU paced", {}, "QEMU's clocks follow the host's: the 6-second wait takes 6 s of wall time"},
      {"QEMU unpaced", {"-icount", icount}, ""},
  };
  bool same = true;
  for (const QemuMode &mode : modes) {
    std::vector<double> walls;
    std::string error, difference;
    std::vector<std::string> extra = QemuPlatformDevices();
    extra.insert(extra.end(), mode.extra.begin(), mode.extra.end());
    QemuEnd end;
    for (int i = 0; i < o.qemu_repeats && error.empty() && difference.empty(); ++i) {
      const auto q =
          bench::TimeQemu({o.kernel, "clear=never generic=0 data=hung report", "send 0 status", extra, 120.0}, &error);
      if (!q) break;
      walls.push_back(q->seconds);
      end = ReadQemuEnd(*q);
      difference = EndDifference(sim, end, !mode.extra.empty());
    }
    if (walls.empty()) {
      std::printf("  %-13s not measured: %s (%s)\n", mode.name, error.c_str(), o.kernel.c_str());
      continue;
    }
    const double wall = Median(walls);
    const double ratio = wall / sim.wall_s;
    same &= difference.empty();
    std::printf("  %-13s %10.2f ms wall  (median of %zu; the send %.3f s of platform time; %s)\n", mode.name,
                wall * 1e3, walls.size(), end.end.send_platform_s,
                difference.empty() ? "ends as simulated: status, flags, serial and screen text" : difference.c_str());
    if (mode.extra.empty()) {
      std::printf("  %-13s %10.0f x         (%s)\n", "ratio paced", ratio, mode.about);
    } else {
      std::printf(
          "  %-13s %10.0f x         (equal platform time, -icount %s: the guest's clocks advance %d ns "
          "per instruction, never waiting for the host's; goal >= %.0f x: %s)\n",
          "ratio unpaced", ratio, icount.c_str(), 1 << o.icount_shift, kRatioTarget, Verdict(ratio >= kRatioTarget));
    }
  }
  return same;
}

// Boot-plus-send runs per second of the linked module, printed; *all_ok false when one failed.
double RunsFigure(const Options &o, bool *all_ok) {
  long runs = 0;
  const double rate = BootSendRate(nullptr, o.runs_seconds, &runs, all_ok);
  const double elapsed = runs / rate;
  std::printf("boot plus one send, one process\n");
  std::printf("  %10.0f runs/s  (%ld runs in %.2f s%s; goal >= %.0f: %s)\n", rate, runs, elapsed,
              *all_ok ? "" : ", SOME FAILED", kRunsTarget, Verdict(rate >= kRunsTarget));
  return rate;
}

// Mostly start-up: the loader, static initialisers, one healthy boot and its report. With a reference
// program the two take turns, so a busy machine slows both alike. False when a run could not be timed.
bool ShortRunFigure(const Options &o) {
  std::vector<double> short_walls, reference_walls, empty_walls;
  bool short_ok = true;
  for (int i = 0; i < o.short_repeats && short_ok; ++i) {
    const auto s = TimeProgram({o.sim_program, "run", "healthy"});
    short_ok = s.has_value();
    if (s) short_walls.push_back(*s);
    if (const auto e = TimeProgram({LOGKEL_EMPTY_PROGRAM})) empty_walls.push_back(*e);
    if (!o.reference_sim.empty() && short_ok) {
      const auto r = TimeProgram({o.reference_sim, "run", "healthy"});
      short_ok = r.has_value();
      if (r) reference_walls.push_back(*r);
    }
  }
  std::printf("short logkel-sim run (run healthy, output to /dev/null)\n");
  if (!short_ok) {
    std::printf("  not measured: %s or %s did not run or failed\n", o.sim_program.c_str(), o.reference_sim.c_str());
    return false;
  }
  const double short_ms = Median(short_walls) * 1e3;
  std::printf("  %10.2f ms wall  (median of %d; goal < %.1f ms: %s)\n", short_ms, o.short_repeats, kShortRunTargetMs,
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
                o.reference_sim.c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"Simulator speed: the hung-processor scenario against QEMU, and boot-plus-send runs per second"};
  Options options;
  AddOptions(app, options);
  CLI11_PARSE(app, argc, argv);

  const HungResult hung = HungFigure(options);
  bool all_ok = options.no_qemu || QemuFigure(options, hung);
  const double rate = RunsFigure(options, &all_ok);
  if (!options.image.empty())
    all_ok &= ImageFigures(options.image, std::max(1, options.sim_repeats / 4), options.runs_seconds, hung.wall_s,
                           rate);
  if (!ShortRunFigure(options)) return 1;
  return all_ok && hung.notice_shown ? 0 : 1;
}
