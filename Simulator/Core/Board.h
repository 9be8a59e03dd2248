// The platform a machine carries beyond its CPU, buses and memory: the devices, the PEI Foundation and
// the PPIs of a board. Core knows a board only through this interface; the board knows the machine's
// parts and adds itself to them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_BOARD_H_
#define SIMULATOR_CORE_BOARD_H_

#include <cstdint>
#include <functional>
#include <memory>

#include <Pi/PiPeiCis.h>

namespace sim {

class Machine;
struct MachineConfig;
class Buses;
class Clock;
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
  Clock &clock;
};

class Board {
 public:
  virtual ~Board() = default;
  // The services table pointer a PEIM is handed.
  virtual CONST EFI_PEI_SERVICES **PeiServices() const = 0;
  // Reads of the handshake line so far: a send's polls.
  virtual uint32_t HandshakeReads() const = 0;
  virtual void ClearLogs() = 0;  // the board's own records; its state stays
};

// Builds a board on a machine's parts. An empty factory gives a bare machine: buses, memory and a CPU
// but no devices or PEI.
using BoardFactory = std::function<std::unique_ptr<Board>(const MachineParts &parts)>;

}  // namespace sim

#endif
