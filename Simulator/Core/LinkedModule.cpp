// Finds the module's entry glue and the board when the program carries them. The references are weak
// so simulator-only programs link without the module and core-only programs without a board;
// SimLinkModule and SimBoard force them in where a program wants them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/PeimEntryPoint.h>

#include "Board.h"
#include "Machine.h"

#pragma weak _ModuleEntryPoint

extern "C" sim::Board *SimMakeBoard(const sim::MachineParts &parts);
#pragma weak SimMakeBoard

namespace sim {

ModuleEntry LinkedModuleEntry() { return &_ModuleEntryPoint; }

BoardFactory LinkedBoard() { return &SimMakeBoard; }

}  // namespace sim
