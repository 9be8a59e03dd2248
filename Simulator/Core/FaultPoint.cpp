// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "FaultPoint.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

// Matches names exactly, case included, against kFaultPoints, for scenario text and FaultCall
// alike; on a miss *point stays unwritten.
bool ParseFaultPoint(std::string_view name, FaultPoint *point) {
  for (const FaultPointInfo &info : kFaultPoints) {
    if (name == info.name) {
      *point = info.point;
      return true;
    }
  }
  return false;
}

std::string FaultPointNames() {
  std::string out;
  for (const FaultPointInfo &info : kFaultPoints) out += (out.empty() ? "" : ", ") + std::string(info.name);
  return out;
}

FaultCall::FaultCall(const char *name) {
  // Null is tested first because a string_view must not be built from a null pointer.
  if (name == nullptr || !ParseFaultPoint(name, &point_)) {
    std::fprintf(stderr, "sim: unknown fault point \"%s\" (one of: %s)\n", name != nullptr ? name : "(null)",
                 FaultPointNames().c_str());
    std::abort();
  }
}

}  // namespace sim
