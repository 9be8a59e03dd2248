// The host side of the seam: the simulator implements this CPU and the Host instance of the primitives
// (port I/O, MMIO, TSC, IDTR, interrupt flag, pause, int3, dead loop) forwards every call to it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_ARCH_HOST_HOST_CPU_H_
#define PLATFORM_ARCH_HOST_HOST_CPU_H_

#include <Library/BaseLib.h>

namespace host {

// Port and MMIO widths are in bytes: 1, 2 or 4.
class HostCpu {
 public:
  virtual UINT32 IoRead(UINT16 Port, UINT8 Width) = 0;
  virtual void IoWrite(UINT16 Port, UINT8 Width, UINT32 Value) = 0;
  virtual UINT32 MmioRead(UINTN Address, UINT8 Width) = 0;
  virtual void MmioWrite(UINTN Address, UINT8 Width, UINT32 Value) = 0;
  virtual UINT64 ReadTsc() = 0;
  virtual void ReadIdtr(IA32_DESCRIPTOR *Idtr) = 0;
  virtual BOOLEAN InterruptsEnabled() = 0;
  virtual void SetInterruptFlag(BOOLEAN Enabled) = 0;
  virtual void Pause() = 0;
  virtual void Breakpoint() = 0;
  // Must not return (the simulator unwinds to the run it started).
  [[noreturn]] virtual void DeadLoop() = 0;

 protected:
  ~HostCpu() = default;
};

// The CPU the primitives talk to; one per thread, set by the simulator before it runs module code.
// Inline: every primitive of a polling loop goes through it. __thread, not thread_local: a pointer that
// is never initialized dynamically, so no call to a TLS wrapper in every primitive.
extern __thread HostCpu *gCurrentCpu;
inline void SetCurrentCpu(HostCpu *Cpu) { gCurrentCpu = Cpu; }
inline HostCpu *CurrentCpu() { return gCurrentCpu; }

}  // namespace host

#endif
