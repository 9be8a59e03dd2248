// Which CPU the host instance of the primitives talks to: one per thread, so parallel simulations
// in one process never see each other's ports or clocks.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "HostCpu.h"

namespace host {

__thread HostCpu *gCurrentCpu = nullptr;

}  // namespace host
