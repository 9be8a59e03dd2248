// Helpers shared by the simulator's own tests.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_SIMULATOR_CORE_SIM_TEST_UTIL_H_
#define TESTS_SIMULATOR_CORE_SIM_TEST_UTIL_H_

#include <gtest/gtest.h>

#include "Simulator/Core/Machine.h"

// Runs fn as module code and expects it to finish normally.
inline void RunOk(sim::Machine &m, const std::function<void()> &fn) {
  sim::Outcome outcome = m.RunModuleCode(fn);
  ASSERT_EQ(outcome.kind, sim::Outcome::completed) << outcome.text;
}

#endif
