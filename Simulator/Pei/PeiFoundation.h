// The PEI Foundation: the services table, the cell holding its address, the IDT block whose base the
// CPU's IDTR points at (the cell's address in the 4 bytes below it), the PPI database and the status
// code router. Every service a PEIM calls is recorded on the machine.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_PEI_PEI_FOUNDATION_H_
#define SIMULATOR_PEI_PEI_FOUNDATION_H_

#include <cstdint>
#include <deque>
#include <vector>

#include <Pi/PiPeiCis.h>

#include "InstanceRecord.h"

namespace sim {

class Machine;

class PeiFoundation {
 public:
  // Loads the machine's IDTR with the IDT block, so PEIMs find the services table behind it.
  explicit PeiFoundation(Machine &machine);
  PeiFoundation(const PeiFoundation &) = delete;
  PeiFoundation &operator=(const PeiFoundation &) = delete;

  CONST EFI_PEI_SERVICES **Cell() { return &cell_; }
  Machine &GetMachine() const { return machine_; }
  // The Foundation whose table the services pointer leads to; null for null or another table.
  static PeiFoundation *FromServices(CONST EFI_PEI_SERVICES **services);
  uint32_t IdtBase() const;
  uint16_t IdtLimit() const { return kIdtEntries * 8 - 1; }

  // The database itself; the service entries add fault rules and recording around these.
  EFI_STATUS Install(const EFI_PEI_PPI_DESCRIPTOR *list);
  EFI_STATUS Reinstall(const EFI_PEI_PPI_DESCRIPTOR *old_ppi, const EFI_PEI_PPI_DESCRIPTOR *new_ppi);
  EFI_STATUS Locate(const EFI_GUID *guid, UINTN instance, EFI_PEI_PPI_DESCRIPTOR **descriptor, VOID **ppi) const;
  bool Installed(const EFI_GUID &guid) const;

  // A broken producer: a PPI of that GUID whose descriptor has no interface, put ahead of any other
  // instance, so LocatePpi(guid, 0) reports success and hands back NULL. Descriptor and GUID are kept here.
  EFI_STATUS InstallNullInterface(const EFI_GUID &guid);

  static constexpr unsigned kMaxPpis = 64;

 private:
  static constexpr unsigned kIdtEntries = 34;
  Machine &machine_;
  InstanceRecord<EFI_PEI_SERVICES, PeiFoundation, RecordSignature('P', 'e', 'i', 'S')> table_;
  CONST EFI_PEI_SERVICES *cell_;
  // 8 bytes ahead of the IDT proper; bytes 4..7 hold the cell's address.
  alignas(8) uint8_t idt_block_[8 + kIdtEntries * 8];
  std::vector<const EFI_PEI_PPI_DESCRIPTOR *> ppis_;
  struct NullInterface {
    EFI_GUID guid;
    EFI_PEI_PPI_DESCRIPTOR descriptor;
  };
  std::deque<NullInterface> null_interfaces_;  // a deque: entries never move once ppis_ points at them
};

}  // namespace sim

#endif
