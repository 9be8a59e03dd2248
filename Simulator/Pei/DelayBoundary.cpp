// The linked module's delays at their library boundary: the program is linked with
// --wrap=MicroSecondDelay,--wrap=NanoSecondDelay, so every call of the module's TimerLib delay comes here
// first and tells the machine the requested length before the module's own code runs. The module is
// unchanged; only the machine learns what its loops are waiting for.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Simulator/Core/Machine.h"

extern "C" {
UINTN EFIAPI __real_MicroSecondDelay(UINTN MicroSeconds);
UINTN EFIAPI __real_NanoSecondDelay(UINTN NanoSeconds);
UINTN EFIAPI __wrap_MicroSecondDelay(UINTN MicroSeconds);
UINTN EFIAPI __wrap_NanoSecondDelay(UINTN NanoSeconds);
}

namespace {

template <UINTN(EFIAPI *Real)(UINTN)>
UINTN Delay(UINTN amount, uint32_t divisor) {
  sim::Machine *machine = sim::Machine::Current();
  if (machine == nullptr) return Real(amount);
  machine->BeginDelay(static_cast<uint32_t>(amount), divisor);
  const UINTN result = Real(amount);
  machine->EndDelay();
  return result;
}

}  // namespace

UINTN EFIAPI __wrap_MicroSecondDelay(UINTN MicroSeconds) { return Delay<__real_MicroSecondDelay>(MicroSeconds, 1000); }

UINTN EFIAPI __wrap_NanoSecondDelay(UINTN NanoSeconds) { return Delay<__real_NanoSecondDelay>(NanoSeconds, 1000000); }
