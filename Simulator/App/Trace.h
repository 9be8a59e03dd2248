// The platform trace: every port and MMIO access, every PEI service call and every call into the
// platform PPIs, in order, one line each with the platform time.
#ifndef SIMULATOR_APP_TRACE_H_
#define SIMULATOR_APP_TRACE_H_

#include <ostream>

namespace sim {

class Machine;

// Needs a machine that recorded its accesses (MachineConfig::record_accesses).
void WriteTrace(const Machine &machine, std::ostream &out);

}  // namespace sim

#endif
