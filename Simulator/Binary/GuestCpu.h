// An emulated IA32 CPU (the unicorn engine) on which a built image runs against the machine. The image
// and its stack live at host addresses and the rest of the program's memory is mapped in on first touch,
// so pointers mean the same to the image and to the simulator: a call the image makes to a host address
// (a PEI service, a PPI member) is made natively with the arguments on its stack, as IA32 passes them.
// What the host build's seam sees as primitives (port I/O, TSC, IDTR, interrupt flag, pause, int3, the
// dead loop, device memory) goes to the machine as the same primitives.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BINARY_GUEST_CPU_H_
#define SIMULATOR_BINARY_GUEST_CPU_H_

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Instructions.h"

struct uc_struct;

namespace sim {

class Machine;

class GuestCpu {
 public:
  // The engine of this thread, made on first use (making one costs about half a millisecond); null with
  // *error set when the emulator cannot start.
  static GuestCpu *ForThisThread(std::string *error);
  ~GuestCpu();
  GuestCpu(const GuestCpu &) = delete;
  GuestCpu &operator=(const GuestCpu &) = delete;

  // An image's memory, executable from here on, with its primitive sites.
  bool AddImage(uint8_t *memory, uint32_t size, const std::vector<PrimitiveSite> &sites, std::string *error);
  void RemoveImage(uint8_t *memory, uint32_t size);

  // Runs guest code at address as a call from module code of the current machine (inside its run), with
  // 32-bit arguments in IA32 order; returns EDX:EAX. A fault of the image ends the run as a fault.
  uint64_t Call(uint32_t address, std::initializer_list<uint32_t> args);

  // A primitive's place in an image, as its hook is given it.
  struct Site {
    GuestCpu *cpu;
    PrimitiveSite site;
    size_t hook;
    bool after;  // the hook on the instruction after an rdtsc, where its result is put in place
  };

  // Hook entry points (the engine calls them; public for the C callbacks only).
  uint32_t PortRead(uint16_t port, uint8_t width);
  void PortWrite(uint16_t port, uint8_t width, uint32_t value);
  void AtPrimitive(const PrimitiveSite &site);
  void AfterRdtsc();
  void AtInterrupt(uint32_t number);
  bool MapOnTouch(uint32_t address, bool write);
  void DeviceAccess(bool write, uint32_t address, int size, uint32_t value);

 private:
  struct DeviceRange {
    uint32_t base, size;
    uint8_t *shadow;
    size_t hook;
  };

  GuestCpu() = default;
  bool Start(std::string *error);
  bool MapRange(uint32_t begin, uint32_t end, void *memory, uint32_t perms);
  void UnmapRange(uint32_t begin, uint32_t end);
  void SyncDeviceRanges();
  void RunUntilReturn(uint32_t eip);
  void CallHost(uint32_t target);
  bool IsHostCode(uint32_t address);
  void FlushPause();
  void Stop();
  template <class F>
  void Run(F &&fn);
  [[noreturn]] void Fault(const char *what);  // no heap: it unwinds to the run

  uc_struct *uc_ = nullptr;
  Machine *machine_ = nullptr;  // the machine of the call in progress
  uint8_t *stack_ = nullptr;
  uint32_t stack_top_ = 0;
  uint32_t sentinel_ = 0;                // the return address of a call from the simulator: a page nobody maps
  std::map<uint32_t, uint32_t> mapped_;  // begin -> end of every range the engine has
  std::map<uint8_t *, std::vector<Site *>> images_;
  std::vector<DeviceRange> devices_;
  std::vector<std::pair<uint32_t, uint32_t>> host_code_;  // host executable ranges seen so far
  uint64_t tsc_result_ = 0;  // what the rdtsc just run reads, put in place by the next instruction's hook
  bool tsc_pending_ = false;
  uint32_t pending_pause_ = 0;  // a pause not yet charged: the start of a dead loop if the next is the same
  bool abort_pending_ = false;  // a hook's primitive ended the run; rethrown once the engine has stopped
  char fault_[128] = {};        // why the engine stopped on its own, when a hook knew
};

}  // namespace sim

#endif
