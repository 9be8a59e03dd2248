// Wall time of a scenario on QEMU's q35: start the boot program, wait for a line in its debug log, then
// let the program finish and keep what it left on the debug log and the serial ports.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BENCH_QEMU_TIMER_H_
#define SIMULATOR_BENCH_QEMU_TIMER_H_

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct QemuRun {
  std::string kernel;              // the multiboot boot program (LogKelBoot.elf)
  std::string append;              // its command line, which selects the scenario
  std::string until;               // a text in the boot log that marks the scenario's end
  std::vector<std::string> extra;  // further QEMU arguments (devices, -icount)
  double timeout_s = 120.0;
};

struct QemuResult {
  double seconds;   // from the start of QEMU to the marker
  std::string log;  // the boot log when QEMU left (or was stopped)
  std::string com1, com2;
};

// Nothing (and *error) when QEMU is missing, exits before the marker or runs out of time.
std::optional<QemuResult> TimeQemu(const QemuRun &run, std::string *error);

}  // namespace bench

#endif
