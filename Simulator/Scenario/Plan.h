// A scenario as JSON, once parsed: every setting with its default filled in, the bytes each send passes,
// statuses as numbers with their names. Tools that run a scenario elsewhere (the OVMF run) read this
// instead of the TOML, so the file format, its defaults and the status names live in the reader alone.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_SCENARIO_PLAN_H_
#define SIMULATOR_SCENARIO_PLAN_H_

#include <nlohmann/json.hpp>

#include "Simulator/Scenario/Scenario.h"

namespace sim {

// {"scenario", "description", "platform", "mp", "sends", "faults", "nvram", "screen", "expect",
// "statuses"}: `expect` holds the keys the file gives; `statuses` is the table every name comes from.
nlohmann::json ScenarioPlan(const Scenario &scenario);

}  // namespace sim

#endif
