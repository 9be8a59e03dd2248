// Wall time of a scenario on QEMU's q35: start the boot program, wait for a line in its debug log.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BENCH_QEMU_TIMER_H_
#define SIMULATOR_BENCH_QEMU_TIMER_H_

#include <optional>
#include <string>

namespace bench {

struct QemuRun {
  std::string kernel;  // the multiboot boot program (LogKelBoot.elf)
  std::string append;  // its command line, which selects the scenario
  std::string until;   // a text in the boot log that marks the scenario's end
  double timeout_s = 120.0;
};

// Seconds from the start of QEMU to the marker; nothing (and *error) when QEMU is missing,
// exits early or runs out of time.
std::optional<double> TimeQemu(const QemuRun &run, std::string *error);

}  // namespace bench

#endif
