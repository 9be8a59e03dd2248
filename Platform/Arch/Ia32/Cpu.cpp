// CPU primitives on the real processor.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/BaseLib.h>

UINT64 EFIAPI AsmReadTsc(VOID) {
  UINT32 Low;
  UINT32 High;
  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  return ((UINT64)High << 32) | Low;
}

VOID EFIAPI AsmReadIdtr(IA32_DESCRIPTOR *Idtr) { __asm__ __volatile__("sidt %0" : "=m"(*Idtr)); }

BOOLEAN EFIAPI GetInterruptState(VOID) {
  UINT32 Flags;
  __asm__ __volatile__("pushfl\n\tpopl %0" : "=r"(Flags));
  return (Flags & 0x200u) != 0 ? TRUE : FALSE;  // EFLAGS.IF
}

VOID EFIAPI DisableInterrupts(VOID) { __asm__ __volatile__("cli" ::: "memory"); }

VOID EFIAPI EnableInterrupts(VOID) { __asm__ __volatile__("sti" ::: "memory"); }

VOID EFIAPI CpuPause(VOID) { __asm__ __volatile__("pause" ::: "memory"); }

VOID EFIAPI CpuBreakpoint(VOID) { __asm__ __volatile__("int3"); }

VOID EFIAPI CpuDeadLoop(VOID) {
  // A debugger may set Index to leave the loop; callers rely on no return, so it lands on a
  // breakpoint where the debugger keeps control, and resuming from there loops again.
  volatile UINTN Index;
  for (;;) {
    for (Index = 0; Index == 0;) {
      CpuPause();
    }
    CpuBreakpoint();
  }
}
