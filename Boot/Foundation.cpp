// A small PEI Foundation: the services table in the PI layout, a PPI database, status codes routed to
// the listener, and the IDT with the services table pointer in the four bytes below its base.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

#include <Kit/Guid.h>
#include <Kit/IdtServices.h>

extern "C" const UINT32 boot_trap_table[20];

namespace boot {
namespace {

constexpr unsigned kMaxPpis = 16;
const EFI_PEI_PPI_DESCRIPTOR *gPpis[kMaxPpis];
unsigned gPpiCount;

EFI_PEI_SERVICES gServices;
const EFI_PEI_SERVICES *gServicesPointer = &gServices;

// The slot below the IDT base, then 256 gates.
struct alignas(8) IdtArea {
  UINT32 Padding;
  const EFI_PEI_SERVICES **ServicesSlot;
  UINT64 Gates[256];
} gIdt;
static_assert(OFFSET_OF(IdtArea, Gates) == OFFSET_OF(IdtArea, ServicesSlot) + kit::kServicesSlotBelowIdt,
              "slot right below the IDT");

EFI_STATUS EFIAPI InstallPpi(const EFI_PEI_SERVICES **, const EFI_PEI_PPI_DESCRIPTOR *List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  for (const EFI_PEI_PPI_DESCRIPTOR *d = List;; ++d) {
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0) return EFI_INVALID_PARAMETER;
    if (gPpiCount == kMaxPpis) return EFI_OUT_OF_RESOURCES;
    gPpis[gPpiCount++] = d;
    Log("ppi installed flags 0x%08x descriptor 0x%08x interface 0x%08x guid ", d->Flags, reinterpret_cast<UINT32>(d),
        reinterpret_cast<UINT32>(d->Ppi));
    LogGuid(d->Guid);
    Log("\n");
    if (d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) return EFI_SUCCESS;
  }
}

EFI_STATUS EFIAPI LocatePpiService(const EFI_PEI_SERVICES **, const EFI_GUID *Guid, UINTN Instance,
                                   EFI_PEI_PPI_DESCRIPTOR **Descriptor, VOID **Ppi) {
  for (unsigned i = 0; i < gPpiCount; ++i) {
    if (!kit::SameGuid(gPpis[i]->Guid, Guid)) continue;
    if (Instance-- != 0) continue;
    if (Descriptor != nullptr) *Descriptor = const_cast<EFI_PEI_PPI_DESCRIPTOR *>(gPpis[i]);
    *Ppi = gPpis[i]->Ppi;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI Unsupported() { return EFI_UNSUPPORTED; }

void SetGate(unsigned Vector, UINT32 Handler) {
  // 32-bit interrupt gate, present, DPL 0, selector 0x08.
  gIdt.Gates[Vector] = (Handler & 0xFFFFu) | (0x08ull << 16) | (0x8E00ull << 32) |
                       (static_cast<UINT64>(Handler >> 16) << 48);
}

}  // namespace

void FoundationInit() {
  gServices.Hdr.Signature = PEI_SERVICES_SIGNATURE;
  gServices.Hdr.Revision = (1u << 16) | 70;
  gServices.Hdr.HeaderSize = sizeof(EFI_PEI_SERVICES);
  // Members this platform does not offer answer EFI_UNSUPPORTED instead of jumping through null.
  UINT32 *members = reinterpret_cast<UINT32 *>(&gServices.InstallPpi);
  for (unsigned i = 0; i < (sizeof(EFI_PEI_SERVICES) - sizeof(EFI_TABLE_HEADER)) / 4; ++i)
    members[i] = reinterpret_cast<UINT32>(&Unsupported);
  gServices.CpuIo = nullptr;
  gServices.PciCfg = nullptr;
  gServices.InstallPpi = InstallPpi;
  gServices.LocatePpi = LocatePpiService;
  gServices.ReportStatusCode = ListenStatusCode;

  gIdt.ServicesSlot = &gServicesPointer;
  for (unsigned v = 0; v < 20; ++v) SetGate(v, boot_trap_table[v]);
  const kit::IdtRegister idtr = {sizeof(gIdt.Gates) - 1, reinterpret_cast<UINT32>(&gIdt.Gates)};
  __asm__ volatile("lidt %0" : : "m"(idtr));
  Log("foundation services 0x%08x pointer-slot 0x%08x idt 0x%08x\n", reinterpret_cast<UINT32>(&gServices),
      reinterpret_cast<UINT32>(&gIdt.ServicesSlot), reinterpret_cast<UINT32>(&gIdt.Gates));
}

const EFI_PEI_SERVICES **ServicesPointer() { return &gServicesPointer; }

EFI_STATUS InstallPlatformPpi(const EFI_PEI_PPI_DESCRIPTOR *Descriptor) {
  return InstallPpi(ServicesPointer(), Descriptor);
}

EFI_STATUS LocatePpi(const EFI_GUID *Guid, VOID **Ppi) {
  return LocatePpiService(ServicesPointer(), Guid, 0, nullptr, Ppi);
}

// The breakpoint trap of an assertion returns to the module; any other exception ends the boot.
extern "C" void BootTrap(UINT32 Vector, UINT32 ErrorCode, UINT32 Eip) {
  if (Vector == 3) {
    Log("trap breakpoint eip 0x%08x\n", Eip);
    return;
  }
  Log("trap exception %u error 0x%x eip 0x%08x\n", Vector, ErrorCode, Eip);
  Exit(0x7F);
}

}  // namespace boot
