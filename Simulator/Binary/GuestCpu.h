// An emulated IA32 CPU (the unicorn engine) on which a built image runs against the machine. The image
// and its stack live at host addresses and the rest of the program's memory is mapped in on first touch,
// so pointers mean the same to the image and to the simulator: a call the image makes to a host address
// (a PEI service, a PPI member) is made natively with the arguments on its stack, as IA32 passes them.
// What the host build's seam sees as primitives (port I/O, TSC, IDTR, interrupt flag, pause, int3, the
// dead loop, device memory) goes to the machine as the same primitives. A polling loop of counter reads
// is jumped to its last round, found by running it ahead from a snapshot and rolling back (GuestProbe.cpp).
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BINARY_GUEST_CPU_H_
#define SIMULATOR_BINARY_GUEST_CPU_H_

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Instructions.h"
#include "RoundWatch.h"

struct uc_struct;
struct uc_context;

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
  void BeforeWrite(uint32_t address, int size);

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

  // Probing with rollback (GuestProbe.cpp): a loop of counter reads is run ahead from a
  // snapshot, with its answers computed for a later platform time and no access made, to find the last
  // round before it leaves; the real run then jumps there.
  enum class Verdict : uint8_t { loops, leaves, lost };
  struct ProbeResult {
    Verdict verdict;
    uint32_t rounds;  // whole rounds run before the verdict
  };
  void Note(const RoundEvent &event);
  void Interrupt();  // anything besides a round's primitives
  void ProbeAndJump();
  ProbeResult Probe(uint64_t offset, uint32_t rounds);
  bool CounterAt(RoundEvent::Kind kind, uint32_t where, uint64_t at_ns, uint64_t *answer);
  bool Loops(uint64_t offset);
  bool ProbeEvent(RoundEvent::Kind kind, uint32_t where, uint64_t *answer);
  void ProbeStop(Verdict verdict);
  void Rollback();
  struct Effect;
  void TakeEffect(Effect *effect);
  void JumpNow();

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

  RoundWatch watch_;
  bool probe_wanted_ = false;  // the engine is stopping at a round's closing pause, to probe from there
  uint32_t stopping_at_ = 0;   // that pause, while the engine stops
  uint64_t quiet_ = 0;         // a loop (RoundKey) whose probing failed or that jumped: not probed again
                               // until something else happens
  uint32_t refire_at_ = 0;     // the first hook after a restart at this address is one already seen
  bool probing_ = false;
  Verdict probe_verdict_ = Verdict::loops;
  bool probe_done_ = false;
  uint32_t probe_position_ = 0;  // in the round
  uint32_t probe_rounds_ = 0;    // whole rounds so far
  uint32_t probe_limit_ = 0;     // rounds to run
  uint64_t probe_now_ = 0;       // the platform time the probe has reached
  RoundEvent round_[RoundWatch::kLongestRound];
  uint32_t round_length_ = 0;
  uint64_t round_ns_ = 0;
  uint64_t snapshot_ns_ = 0;  // platform time at the snapshot
  uint32_t snapshot_eip_ = 0;
  uc_context *snapshot_ = nullptr;
  size_t write_hook_ = 0;
  bool logging_writes_ = false;
  struct Undo {
    uint32_t address;
    uint8_t size;
    uint8_t old[8];
  };
  std::vector<Undo> undo_;
  // A round's identity: its first primitive and its closing pause.
  uint64_t RoundKey() const { return uint64_t{round_[0].where} << 32 | round_[round_length_ - 1].where; }
  struct Known {  // the rounds the last probing of a loop found, to try first the next time
    uint64_t key;
    uint64_t rounds;
  };
  Known known_[4] = {};
  uint32_t known_next_ = 0;
  uint64_t jump_rounds_ = 0;  // a jump to make when the snapshot's pause is charged
};

}  // namespace sim

#endif
