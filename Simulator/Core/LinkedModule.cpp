// Finds the module's entry glue when the program carries it. The reference is weak so simulator-only
// programs link without the module; SimLinkModule forces the glue in where a program wants it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PeimEntryPoint.h>

#include "Machine.h"

#pragma weak _ModuleEntryPoint

namespace sim {

ModuleEntry LinkedModuleEntry() { return &_ModuleEntryPoint; }

}  // namespace sim
