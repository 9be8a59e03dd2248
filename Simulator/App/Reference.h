// The reference tables logkel-sim prints: the scenario keys, the fault points and the exit statuses, as
// plain lines or as the Markdown tables docs/Simulator.md holds (Tools/readme/figures.py keeps them current).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_APP_REFERENCE_H_
#define SIMULATOR_APP_REFERENCE_H_

#include <ostream>

namespace sim {

void PrintScenarioKeys(std::ostream &out, bool markdown);
void PrintFaultPoints(std::ostream &out, bool markdown);
void PrintExitCodes(std::ostream &out, bool markdown);

}  // namespace sim

#endif
