// The PPIs other platform firmware would produce: NVRAM access over the machine's store, the scan
// chain with its GPO array, and the PCD PPI answering the one dynamic setting the module reads.
// Each checks the machine's fault rules first and records every call. The NVRAM and scan chain members
// find their producer from This; the PCD PPI's members get none.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_PEI_PLATFORM_PPIS_H_
#define SIMULATOR_PEI_PLATFORM_PPIS_H_

#include <cstdint>
#include <map>
#include <utility>

#include <Pi/PiPeiCis.h>
#include <Ppi/NvramAccess.h>
#include <Ppi/PiPcd.h>
#include <Ppi/ScanChain.h>

#include "InstanceRecord.h"
#include "Platform/Kit/ManagementProcessor.h"

namespace sim {

class Machine;
class ManagementProcessor;

class NvramPpi {
 public:
  explicit NvramPpi(Machine &machine);
  const EFI_PEI_PPI_DESCRIPTOR *Descriptor() const { return &descriptor_; }

 private:
  using Record = InstanceRecord<NVRAM_ACCESS_PPI, NvramPpi, RecordSignature('N', 'v', 'P', 'p')>;
  static EFI_STATUS EFIAPI Read(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, VOID *Buffer);
  static EFI_STATUS EFIAPI WriteRepeat(NVRAM_ACCESS_PPI *This, UINT32 Offset, UINT32 Size, UINT32 Count, VOID *Buffer);
  Machine &machine_;
  Record ppi_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
};

class ScanChainPpi {
 public:
  ScanChainPpi(Machine &machine, ManagementProcessor &mp);
  const EFI_PEI_PPI_DESCRIPTOR *Descriptor() const { return &descriptor_; }
  uint32_t CricReads() const { return cric_reads_; }
  uint8_t Gpo(uint32_t first, uint32_t second) const;

 private:
  using Record = InstanceRecord<SCAN_CHAIN_PPI, ScanChainPpi, RecordSignature('S', 'c', 'P', 'p')>;
  static EFI_STATUS EFIAPI GpoRead(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data);
  static EFI_STATUS EFIAPI GpoWrite(SCAN_CHAIN_PPI *This, UINT32 Zero, UINT32 First, UINT32 Second, UINT8 *Data);
  Machine &machine_;
  Record ppi_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
  ManagementProcessor &mp_;
  std::map<std::pair<uint32_t, uint32_t>, uint8_t> gpos_;
  uint32_t cric_reads_ = 0;
};

class PcdPpi {
 public:
  PcdPpi();
  const EFI_PEI_PPI_DESCRIPTOR *Descriptor() const { return &descriptor_; }

 private:
  EFI_PEI_PCD_PPI ppi_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
};

// Told of each edge of the CRIC GPO line as the processor sees it, when the model makes it: a timed clear
// is found at the next call after it fell, and is told then with the time it fell at.
class GpoLineWatch {
 public:
  virtual ~GpoLineWatch() = default;
  virtual void GpoRaised(uint64_t at_ns) = 0;
  virtual void GpoCleared(uint64_t at_ns) = 0;
};

// The management processor's firmware behind the CRIC GPO: the platform kit's model, on the machine's
// clock, answering as the scenario's [mp] table says.
class ManagementProcessor {
 public:
  explicit ManagementProcessor(Machine &machine) : machine_(machine) {}
  bool Raised();  // the line now, after any timed clear
  void OnWrite(uint8_t value);
  EFI_STATUS OnRead(uint8_t *value);
  // The line as the model last left it, and when a pending timed answer clears it (~0: none).
  bool Line() const { return core_.Line() != FALSE; }
  uint64_t PendingClearNs() const;
  void Watch(GpoLineWatch *watch) { watch_ = watch; }  // not owned; null: nobody

 private:
  void TakeMessage();
  void Tell(bool was_raised);
  Machine &machine_;
  kit::ManagementProcessor core_;
  GpoLineWatch *watch_ = nullptr;
};

}  // namespace sim

#endif
