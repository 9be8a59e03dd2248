// The platform a machine carries beyond its CPU, buses and memory: the devices, the PEI Foundation and
// the PPIs of a board. Core knows a board only through this interface; the board knows the machine's
// parts and adds itself to them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_BOARD_H_
#define SIMULATOR_CORE_BOARD_H_

#include <cstdint>

#include <Pi/PiPeiCis.h>

namespace sim {

class Machine;
struct MachineConfig;
class Buses;
class MemoryMap;
class FaultRules;
class Recorder;

// What a board is given to build itself on. All of it outlives the board.
struct MachineParts {
  Machine &machine;
  const MachineConfig &config;
  Buses &buses;
  MemoryMap &memory;
  FaultRules &faults;
  Recorder &recorder;
};

class Board {
 public:
  virtual ~Board() = default;
  // The services table pointer a PEIM is handed.
  virtual CONST EFI_PEI_SERVICES **PeiServices() const = 0;
  virtual bool PpiInstalled(const EFI_GUID &guid) const = 0;
  virtual bool CricGpo() = 0;                 // the handshake line as the processor sees it now
  virtual uint32_t CricGpoReads() const = 0;  // reads of the handshake line so far
};

// Builds a board on a machine's parts; the machine owns what it returns.
using BoardFactory = Board *(*)(const MachineParts &parts);

// The board the program links (Simulator/Board, forced in by SimBoard), or null: a program that links
// only the core gets bare machines, with buses, memory and a CPU but no devices or PEI.
BoardFactory LinkedBoard();

}  // namespace sim

#endif
