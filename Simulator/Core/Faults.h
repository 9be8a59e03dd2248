// Fault rules and the count of calls each fault point has seen: the platform's services ask here before
// doing their work.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_FAULTS_H_
#define SIMULATOR_CORE_FAULTS_H_

#include <cstdint>
#include <vector>

#include <Uefi/UefiBaseType.h>

#include "FaultPoint.h"

namespace sim {

// call: one of kFaultPoints (FaultPoint.h). nth counts the calls of that point from 1; 0 matches
// every call. A match returns status without doing
// the work (PcdGetBool has no status to return: a match makes it answer FALSE); with after_work the
// call does its work first and then returns status, as a service answering with a warning does.
struct FaultRule {
  FaultCall call;
  uint32_t nth = 0;
  EFI_STATUS status = EFI_DEVICE_ERROR;
  bool after_work = false;
};

class FaultRules {
 public:
  explicit FaultRules(std::vector<FaultRule> rules = {}) : rules_(std::move(rules)) {}

  // Rules may change between runs; the counts go on.
  std::vector<FaultRule> &Rules() { return rules_; }
  const std::vector<FaultRule> &Rules() const { return rules_; }

  // Counts one call of that point and gives the first rule that matches it, or null. The pointer stays
  // good until the rules change.
  const FaultRule *Check(FaultPoint point) {
    const uint32_t n = ++counts_[static_cast<size_t>(point)];
    for (const FaultRule &rule : rules_)
      if (rule.call.Point() == point && (rule.nth == 0 || rule.nth == n)) return &rule;
    return nullptr;
  }
  uint32_t Calls(FaultPoint point) const { return counts_[static_cast<size_t>(point)]; }

 private:
  std::vector<FaultRule> rules_;
  uint32_t counts_[kFaultPointCount] = {};
};

}  // namespace sim

#endif
