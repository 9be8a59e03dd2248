// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "GuestCpu.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include "HostMemory.h"
#include "UnicornLib.h"
#include "Simulator/Core/Machine.h"

namespace sim {
namespace {

constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kStackSlack = 0x100;  // above the first frame: a host call reads a fixed number of words
constexpr uint32_t kHostCallWords = 12;  // more than any PEI service or PPI member takes
constexpr uint32_t kEflagsIf = 0x200;

uint32_t PageDown(uint32_t a) { return a & ~(kPage - 1); }
uint64_t PageUp(uint64_t a) { return (a + kPage - 1) & ~uint64_t{kPage - 1}; }
uint32_t Address(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

thread_local std::unique_ptr<GuestCpu> gThreadCpu;
const UnicornApi *gUnicorn = nullptr;  // loaded by the first engine's start

const UnicornApi &Uc() { return *gUnicorn; }

GuestCpu *Self(void *user) { return static_cast<GuestCpu *>(user); }

uint32_t OnIn(uc_engine *, uint32_t port, int size, void *user) {
  return Self(user)->PortRead(static_cast<uint16_t>(port), static_cast<uint8_t>(size));
}
void OnOut(uc_engine *, uint32_t port, int size, uint32_t value, void *user) {
  Self(user)->PortWrite(static_cast<uint16_t>(port), static_cast<uint8_t>(size), value);
}
void OnInterrupt(uc_engine *, uint32_t number, void *user) { Self(user)->AtInterrupt(number); }
bool OnUnmapped(uc_engine *, uc_mem_type type, uint64_t address, int, int64_t, void *user) {
  return Self(user)->MapOnTouch(static_cast<uint32_t>(address), type == UC_MEM_WRITE_UNMAPPED);
}
// The stack as the engine's I/O memory, backed by the same host bytes: Debian's unicorn 2.0.1 takes every
// store to RAM through its self-modifying-code check (about 270 ns), an I/O store costs a third of that.
uint64_t OnStackRead(uc_engine *, uint64_t offset, unsigned size, void *user) {
  uint64_t value = 0;
  std::memcpy(&value, static_cast<uint8_t *>(user) + offset, size);
  return value;
}
void OnStackWrite(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *user) {
  std::memcpy(static_cast<uint8_t *>(user) + offset, &value, size);
}
void OnDevice(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t value, void *user) {
  Self(user)->DeviceAccess(type == UC_MEM_WRITE, static_cast<uint32_t>(address), size, static_cast<uint32_t>(value));
}

void OnCode(uc_engine *, uint64_t, uint32_t, void *user) {
  auto *s = static_cast<GuestCpu::Site *>(user);
  if (s->after) {
    s->cpu->AfterRdtsc();
  } else {
    s->cpu->AtPrimitive(s->site);
  }
}

}  // namespace

GuestCpu *GuestCpu::ForThisThread(std::string *error) {
  if (!gThreadCpu) {
    std::unique_ptr<GuestCpu> cpu(new GuestCpu());
    if (!cpu->Start(error)) return nullptr;
    gThreadCpu = std::move(cpu);
  }
  return gThreadCpu.get();
}

GuestCpu::~GuestCpu() {
  for (auto &[memory, sites] : images_)
    for (Site *s : sites) delete s;
  for (DeviceRange &d : devices_) ::munmap(d.shadow, d.size);
  if (snapshot_ != nullptr) Uc().context_free(snapshot_);
  if (uc_ != nullptr) Uc().close(uc_);
  if (stack_ != nullptr) ::munmap(stack_, kStackSize + kPage);
}

bool GuestCpu::Start(std::string *error) {
  gUnicorn = Unicorn(error);
  if (gUnicorn == nullptr) return false;
  uc_err err = Uc().open(UC_ARCH_X86, UC_MODE_32, &uc_);
  if (err != UC_ERR_OK) {
    *error = std::string("the x86 emulator does not start: ") + Uc().strerror(err);
    uc_ = nullptr;
    return false;
  }
  // The stack, and above it a page that is never readable: returning there ends a call from the simulator.
  void *block = ::mmap(nullptr, kStackSize + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    *error = "no memory for the emulated stack";
    return false;
  }
  stack_ = static_cast<uint8_t *>(block);
  ::mprotect(stack_ + kStackSize, kPage, PROT_NONE);
  sentinel_ = Address(stack_ + kStackSize);
  stack_top_ = sentinel_ - kStackSlack;
  if (Uc().mmio_map(uc_, Address(stack_), kStackSize, &OnStackRead, stack_, &OnStackWrite, stack_) != UC_ERR_OK) {
    *error = "the emulator cannot map the stack";
    return false;
  }
  mapped_[Address(stack_)] = sentinel_;

  uc_hook hook;
  bool ok = Uc().hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void *>(&OnIn), this, 1, 0, UC_X86_INS_IN) ==
            UC_ERR_OK;
  ok &= Uc().hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void *>(&OnOut), this, 1, 0, UC_X86_INS_OUT) ==
        UC_ERR_OK;
  ok &= Uc().hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(&OnInterrupt), this, 1, 0) == UC_ERR_OK;
  ok &= Uc().hook_add(uc_, &hook, UC_HOOK_MEM_READ_UNMAPPED | UC_HOOK_MEM_WRITE_UNMAPPED,
                      reinterpret_cast<void *>(&OnUnmapped), this, 1, 0) == UC_ERR_OK;
  if (!ok) *error = "the x86 emulator refuses its hooks";
  return ok;
}

bool GuestCpu::MapRange(uint32_t begin, uint32_t end, void *memory, uint32_t perms) {
  if (Uc().mem_map_ptr(uc_, begin, end - begin, perms, memory) != UC_ERR_OK) return false;
  mapped_[begin] = end;
  return true;
}

void GuestCpu::UnmapRange(uint32_t begin, uint32_t end) {
  Uc().mem_unmap(uc_, begin, end - begin);
  mapped_.erase(begin);
}

bool GuestCpu::AddImage(uint8_t *memory, uint32_t size, const std::vector<PrimitiveSite> &sites, std::string *error) {
  const uint32_t begin = Address(memory);
  const uint32_t end = static_cast<uint32_t>(PageUp(uint64_t{begin} + size));
  if (!MapRange(begin, end, memory, UC_PROT_ALL)) {
    *error = "the emulator cannot map the image";
    return false;
  }
  std::vector<Site *> &hooks = images_[memory];
  auto hook = [&](const PrimitiveSite &p, uint32_t at, bool after) {
    Site *s = new Site{this, p, 0, after};
    uc_hook h;
    if (Uc().hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void *>(&OnCode), s, at, at) != UC_ERR_OK) {
      delete s;
      *error = "the emulator refuses a hook on the image";
      return false;
    }
    s->hook = h;
    hooks.push_back(s);
    return true;
  };
  for (const PrimitiveSite &p : sites) {
    if (!hook(p, p.address, false)) return false;
    // The engine's own rdtsc runs; its result is replaced before the next instruction, which keeps the
    // translated block going (moving EIP from a hook would end it, at every read of a polling loop).
    if (p.what == Primitive::rdtsc && !hook(p, p.address + p.length, true)) return false;
  }
  return true;
}

void GuestCpu::RemoveImage(uint8_t *memory, uint32_t size) {
  auto it = images_.find(memory);
  if (it == images_.end()) return;
  for (Site *s : it->second) {
    Uc().hook_del(uc_, s->hook);
    delete s;
  }
  images_.erase(it);
  // Translations of the old code must not survive into an image loaded at the same place.
  Uc().ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
  const uint32_t begin = Address(memory);
  UnmapRange(begin, static_cast<uint32_t>(PageUp(uint64_t{begin} + size)));
}

// ---------------------------------------------------------------- memory

// Maps the part of the program's mapping at address that the engine does not have yet. Code is mapped
// readable only, so that running it stops the engine: that is a call from the image to the simulator.
bool GuestCpu::MapOnTouch(uint32_t address, bool write) {
  HostRegion region;
  if (!FindHostRegion(address, &region) || !region.readable || (write && !region.writable)) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s of unmapped address 0x%08" PRIX32, write ? "write" : "read", address);
    std::snprintf(fault_, sizeof(fault_), "%s", text);
    return false;
  }
  uint32_t begin = PageDown(region.begin), end = region.end;
  auto next = mapped_.upper_bound(address);
  if (next != mapped_.end() && next->first < end) end = next->first;
  if (next != mapped_.begin()) {
    auto prev = std::prev(next);
    if (prev->second > begin) begin = prev->second;
  }
  const uint32_t perms = UC_PROT_READ | (region.writable ? UC_PROT_WRITE : 0);
  return begin < end && MapRange(begin, end, reinterpret_cast<void *>(static_cast<uintptr_t>(begin)), perms);
}

// Device memory reaches the machine as the host build's seam would pass it: registers as MMIO primitives,
// a window onto memory as plain loads and stores of that memory. The engine's view of the range is a
// shadow that each read refreshes, so a store the device drops never lands.
void GuestCpu::SyncDeviceRanges() {
  std::vector<std::pair<uint32_t, uint32_t>> wanted;
  for (const Buses::Mapping &m : machine_->Buses().MmioMap())
    wanted.emplace_back(PageDown(m.base), PageUp(uint64_t{m.base} + m.size));
  for (size_t i = 0; i < devices_.size();) {
    DeviceRange &d = devices_[i];
    bool keep = false;
    for (auto &w : wanted) keep |= w.first == d.base && w.second - w.first == d.size;
    if (keep) {
      ++i;
      continue;
    }
    Uc().hook_del(uc_, d.hook);
    UnmapRange(d.base, d.base + d.size);
    ::munmap(d.shadow, d.size);
    devices_.erase(devices_.begin() + static_cast<long>(i));
  }
  for (auto &[begin, end] : wanted) {
    bool have = false;
    for (DeviceRange &d : devices_) have |= d.base == begin;
    if (have) continue;
    // Plain memory that was mapped before the device claimed it gives way.
    for (auto it = mapped_.lower_bound(0); it != mapped_.end();) {
      auto here = it++;
      if (here->first < end && here->second > begin) UnmapRange(here->first, here->second);
    }
    void *shadow = ::mmap(nullptr, end - begin, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (shadow == MAP_FAILED) continue;
    DeviceRange d{begin, end - begin, static_cast<uint8_t *>(shadow), 0};
    uc_hook h;
    MapRange(begin, end, shadow, UC_PROT_READ | UC_PROT_WRITE);
    Uc().hook_add(uc_, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(&OnDevice), this, begin,
                  end - 1);
    d.hook = h;
    devices_.push_back(d);
  }
}

void GuestCpu::DeviceAccess(bool write, uint32_t address, int size, uint32_t value) {
  if (abort_pending_) return;
  if (probing_) return ProbeStop(Verdict::leaves);
  Interrupt();
  const DeviceRange *range = nullptr;
  for (const DeviceRange &d : devices_)
    if (address - d.base < d.size) range = &d;
  if (range == nullptr || size < 1 || size > 4 || address - range->base > range->size - static_cast<uint32_t>(size)) {
    return;
  }
  uint8_t *shadow = range->shadow + (address - range->base);
  uint8_t *host = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(address));
  const uint8_t width = static_cast<uint8_t>(size);
  if (machine_->MmioIsMemory(address, width)) {
    if (write) {
      std::memcpy(host, &value, width);
      machine_->NoteMemoryWrite(address, width);
    } else {
      std::memcpy(shadow, host, width);
    }
    return;
  }
  FlushPause();
  if (write) {
    Run([&] { machine_->MmioWrite(address, width, value); });
  } else {
    uint32_t read = 0;
    Run([&] { read = machine_->MmioRead(address, width); });
    std::memcpy(shadow, &read, width);
  }
}

// ---------------------------------------------------------------- primitives

template <class F>
void GuestCpu::Run(F &&fn) {
  using Fn = std::remove_reference_t<F>;
  if (!machine_->Guard([](void *c) { (*static_cast<Fn *>(c))(); }, &fn)) Stop();
}

void GuestCpu::Stop() {
  abort_pending_ = true;
  Uc().emu_stop(uc_);
}

// A pause is charged when the next thing happens: if that is the same pause again, nothing else can ever
// change what the loop waits on, and the image is in a dead loop (as the host build's CpuDeadLoop says).
void GuestCpu::FlushPause() {
  if (pending_pause_ == 0) return;
  pending_pause_ = 0;
  const uint64_t before = machine_->Clock().NowNs();
  Run([&] { machine_->Pause(); });
  watch_.PauseCharged(machine_->Clock().NowNs() - before);
  if (jump_rounds_ != 0) JumpNow();
}

// One of a polling round's primitives, made: at the close of a second equal round the engine stops there
// to probe (RunUntilReturn), unless anything else happens before it has stopped.
void GuestCpu::Note(const RoundEvent &event) {
  probe_wanted_ = false;
  if (!watch_.Add(event) || machine_->Clock().Mode() == ClockMode::step) return;
  if ((uint64_t{watch_.Round()[0].where} << 32 | event.where) == quiet_) return;
  probe_wanted_ = true;
  stopping_at_ = event.where;
  Uc().emu_stop(uc_);
}

void GuestCpu::Interrupt() {
  watch_.Reset();
  quiet_ = 0;
  probe_wanted_ = false;
}

uint32_t GuestCpu::PortRead(uint16_t port, uint8_t width) {
  if (abort_pending_) return 0;
  const uint32_t key = uint32_t{port} | uint32_t{width} << 16;
  if (probing_) {
    uint64_t answer = 0;
    ProbeEvent(RoundEvent::Kind::counter_read, key, &answer);
    return static_cast<uint32_t>(answer);
  }
  FlushPause();
  uint64_t unused;
  const bool counter = CounterAt(RoundEvent::Kind::counter_read, key, machine_->Clock().NowNs(), &unused);
  const uint64_t before = machine_->Clock().NowNs();
  uint32_t value = 0;
  Run([&] { value = machine_->IoRead(port, width); });
  if (counter) {
    Note({RoundEvent::Kind::counter_read, key, machine_->Clock().NowNs() - before});
  } else {
    Interrupt();
  }
  return value;
}

void GuestCpu::PortWrite(uint16_t port, uint8_t width, uint32_t value) {
  if (abort_pending_) return;
  if (probing_) return ProbeStop(Verdict::leaves);
  FlushPause();
  Interrupt();
  Run([&] { machine_->IoWrite(port, width, value); });
}

void GuestCpu::AtPrimitive(const PrimitiveSite &site) {
  if (abort_pending_) return;
  if (refire_at_ != 0) {
    // The engine restarted on this instruction, whose hook has already run.
    const bool again = site.address == refire_at_;
    refire_at_ = 0;
    if (again) return;
  }
  if (probing_) {
    uint64_t answer = 0;
    if (site.what == Primitive::rdtsc) {
      ProbeEvent(RoundEvent::Kind::tsc, site.address, &answer);
      tsc_result_ = answer;
      tsc_pending_ = true;
    } else if (site.what == Primitive::pause) {
      ProbeEvent(RoundEvent::Kind::pause, site.address, &answer);
    } else {
      ProbeStop(Verdict::leaves);
    }
    return;
  }
  if (site.what == Primitive::pause) {
    if (pending_pause_ == site.address) {
      pending_pause_ = 0;
      Run([&] { machine_->DeadLoop(); });
      return;
    }
    FlushPause();
    pending_pause_ = site.address;
    Note({RoundEvent::Kind::pause, site.address, 0});
    return;
  }
  FlushPause();
  if (site.what != Primitive::rdtsc) Interrupt();
  switch (site.what) {
    case Primitive::rdtsc: {
      const uint64_t before = machine_->Clock().NowNs();
      Run([&] { tsc_result_ = machine_->ReadTsc(); });
      tsc_pending_ = true;
      Note({RoundEvent::Kind::tsc, site.address, machine_->Clock().NowNs() - before});
      return;
    }
    case Primitive::sidt: {
      IA32_DESCRIPTOR idtr{};
      Run([&] { machine_->ReadIdtr(&idtr); });
      uc_x86_mmr mmr{0, static_cast<uint64_t>(idtr.Base), idtr.Limit, 0};
      Uc().reg_write(uc_, UC_X86_REG_IDTR, &mmr);
      return;
    }
    case Primitive::cli:
    case Primitive::sti: {
      const BOOLEAN on = site.what == Primitive::sti ? TRUE : FALSE;
      Run([&] { machine_->SetInterruptFlag(on); });
      return;
    }
    case Primitive::pushfd: {
      BOOLEAN on = FALSE;
      Run([&] { on = machine_->InterruptsEnabled(); });
      uint32_t flags = 0;
      Uc().reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
      flags = on ? flags | kEflagsIf : flags & ~kEflagsIf;
      Uc().reg_write(uc_, UC_X86_REG_EFLAGS, &flags);
      return;
    }
    case Primitive::popfd: {
      uint32_t esp = 0, flags = 0;
      Uc().reg_read(uc_, UC_X86_REG_ESP, &esp);
      Uc().mem_read(uc_, esp, &flags, sizeof(flags));
      Run([&] { machine_->SetInterruptFlag((flags & kEflagsIf) != 0 ? TRUE : FALSE); });
      return;
    }
    case Primitive::hlt:  // with interrupts never delivered, a halted CPU stays halted
      Run([&] { machine_->DeadLoop(); });
      return;
    case Primitive::pause: return;
  }
}

void GuestCpu::AfterRdtsc() {
  // Only right after an rdtsc: the next instruction may also be reached by a jump from elsewhere.
  if (!tsc_pending_) return;
  tsc_pending_ = false;
  const uint32_t low = static_cast<uint32_t>(tsc_result_), high = static_cast<uint32_t>(tsc_result_ >> 32);
  Uc().reg_write(uc_, UC_X86_REG_EAX, &low);
  Uc().reg_write(uc_, UC_X86_REG_EDX, &high);
}

void GuestCpu::AtInterrupt(uint32_t number) {
  if (abort_pending_) return;
  if (probing_) return ProbeStop(Verdict::leaves);
  Interrupt();
  FlushPause();
  if (number == 3) {
    Run([&] { machine_->Breakpoint(); });
    return;
  }
  uint32_t eip = 0;
  Uc().reg_read(uc_, UC_X86_REG_EIP, &eip);
  char text[96];
  std::snprintf(text, sizeof(text), "processor exception %" PRIu32 " at 0x%08" PRIX32, number, eip);
  std::snprintf(fault_, sizeof(fault_), "%s", text);
  Uc().emu_stop(uc_);
}

// ---------------------------------------------------------------- calls

uint64_t GuestCpu::Call(uint32_t address, std::initializer_list<uint32_t> args) {
  machine_ = Machine::Current();
  // A run that ended inside the engine (a hang, a dead loop) left nothing to unwind but these.
  pending_pause_ = 0;
  tsc_pending_ = false;
  abort_pending_ = false;
  fault_[0] = '\0';
  Interrupt();
  stopping_at_ = 0;
  refire_at_ = 0;
  jump_rounds_ = 0;
  SyncDeviceRanges();
  // Nothing on the heap here: a run that ends inside the image unwinds past this frame.
  uint32_t esp = stack_top_;
  for (const uint32_t *it = args.end(); it != args.begin();) {
    esp -= 4;
    std::memcpy(stack_ + (esp - Address(stack_)), --it, 4);
  }
  esp -= 4;
  std::memcpy(stack_ + (esp - Address(stack_)), &sentinel_, 4);
  Uc().reg_write(uc_, UC_X86_REG_ESP, &esp);
  RunUntilReturn(address);
  FlushPause();
  if (abort_pending_) machine_->RethrowAbort();
  uint32_t eax = 0, edx = 0;
  Uc().reg_read(uc_, UC_X86_REG_EAX, &eax);
  Uc().reg_read(uc_, UC_X86_REG_EDX, &edx);
  return uint64_t{edx} << 32 | eax;
}

void GuestCpu::RunUntilReturn(uint32_t eip) {
  for (;;) {
    const uc_err err = Uc().emu_start(uc_, eip, sentinel_, 0, 0);
    if (abort_pending_) machine_->RethrowAbort();
    Uc().reg_read(uc_, UC_X86_REG_EIP, &eip);
    if (fault_[0] != '\0') Fault(fault_);
    if (err == UC_ERR_OK && eip == sentinel_) return;
    if (stopping_at_ != 0) {
      // Stopped at a round's closing pause (or after it, in the same block): probe from there.
      const uint32_t pause = stopping_at_;
      stopping_at_ = 0;
      if (err == UC_ERR_OK) {
        if (probe_wanted_) {
          probe_wanted_ = false;
          ProbeAndJump();
        }
        refire_at_ = eip == pause ? pause : 0;
        continue;
      }
    }
    if ((err == UC_ERR_FETCH_UNMAPPED || err == UC_ERR_FETCH_PROT) && IsHostCode(eip)) {
      CallHost(eip);
      Uc().reg_read(uc_, UC_X86_REG_EIP, &eip);
      continue;
    }
    char text[128];
    std::snprintf(text, sizeof(text), "%s at 0x%08" PRIX32, Uc().strerror(err), eip);
    Fault(text);
  }
}

bool GuestCpu::IsHostCode(uint32_t address) {
  for (auto &[begin, end] : host_code_)
    if (address >= begin && address < end) return true;
  HostRegion region;
  if (!FindHostRegion(address, &region) || !region.executable) return false;
  host_code_.emplace_back(region.begin, region.end);
  return true;
}

// The image called a service of the simulator: the arguments are on its stack as IA32's C convention puts
// them, and the result goes back in EDX:EAX; the callee leaves the stack to the caller.
void GuestCpu::CallHost(uint32_t target) {
  FlushPause();
  Interrupt();
  if (abort_pending_) machine_->RethrowAbort();
  uint32_t esp = 0;
  Uc().reg_read(uc_, UC_X86_REG_ESP, &esp);
  uint32_t words[kHostCallWords + 1];
  if (esp < Address(stack_) || esp > stack_top_) Fault("a call with its stack out of reach");
  std::memcpy(words, stack_ + (esp - Address(stack_)), sizeof(words));
  using HostFunction = uint64_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                    uint32_t, uint32_t, uint32_t, uint32_t);
  const auto fn = reinterpret_cast<HostFunction>(static_cast<uintptr_t>(target));
  const uint64_t result = fn(words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8], words[9],
                             words[10], words[11], words[12]);
  const uint32_t eax = static_cast<uint32_t>(result), edx = static_cast<uint32_t>(result >> 32);
  const uint32_t eip = words[0];
  esp += 4;
  Uc().reg_write(uc_, UC_X86_REG_EAX, &eax);
  Uc().reg_write(uc_, UC_X86_REG_EDX, &edx);
  Uc().reg_write(uc_, UC_X86_REG_ESP, &esp);
  Uc().reg_write(uc_, UC_X86_REG_EIP, &eip);
}

void GuestCpu::Fault(const char *what) {
  char text[200];
  std::snprintf(text, sizeof(text), "the image faulted: %s", what);
  machine_->AbortRun(Outcome::fault, text);
}

}  // namespace sim
