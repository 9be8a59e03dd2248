// The module a test program links, as a machine's configuration names it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_SUPPORT_LINKED_MODULE_H_
#define TESTS_SUPPORT_LINKED_MODULE_H_

#include <Library/PeimEntryPoint.h>

#include "Simulator/Core/Machine.h"

namespace test {

// config, with Boot() dispatching the linked module's _ModuleEntryPoint.
inline sim::MachineConfig Linked(sim::MachineConfig config = {}) {
  config.module_entry = &_ModuleEntryPoint;
  return config;
}

}  // namespace test

#endif
