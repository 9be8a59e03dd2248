// TSC, IDTR, interrupt flag, pause, breakpoint and dead loop forwarded to the current host CPU.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>

#include "HostCpu.h"

UINT64 EFIAPI AsmReadTsc(VOID) { return host::CurrentCpu()->ReadTsc(); }

VOID EFIAPI AsmReadIdtr(IA32_DESCRIPTOR *Idtr) { host::CurrentCpu()->ReadIdtr(Idtr); }

BOOLEAN EFIAPI GetInterruptState(VOID) { return host::CurrentCpu()->InterruptsEnabled(); }

VOID EFIAPI DisableInterrupts(VOID) { host::CurrentCpu()->SetInterruptFlag(FALSE); }

VOID EFIAPI EnableInterrupts(VOID) { host::CurrentCpu()->SetInterruptFlag(TRUE); }

VOID EFIAPI CpuPause(VOID) { host::CurrentCpu()->Pause(); }

VOID EFIAPI CpuBreakpoint(VOID) { host::CurrentCpu()->Breakpoint(); }

VOID EFIAPI CpuDeadLoop(VOID) {
  host::CurrentCpu()->DeadLoop();
  __builtin_unreachable();  // the virtual call drops the noreturn the CPU promises
}
