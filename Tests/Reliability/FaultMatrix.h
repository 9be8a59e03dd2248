// The fault matrix: every platform call the module makes, each failing in every way the platform can
// fail it, run through one boot of the module's life (entry, a healthy send A, a send B that the
// management processor never answers, a send C after that), and what the platform then sees.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_RELIABILITY_FAULT_MATRIX_H_
#define TESTS_RELIABILITY_FAULT_MATRIX_H_

#include <functional>
#include <string>
#include <vector>

#include "Simulator/Core/Machine.h"

namespace rel {

// What one run left behind, each as the table shows it.
struct Observation {
  std::string entry;       // the entry's status
  std::string sends;       // "A, B, C": each send's status, "not located", "hung" or "dead loop"
  std::string flags;       // the interface status bytes at the end, NVRAM order
  std::string notice;      // which send showed it, in which text, where; "-" for none
  std::string messages;    // the DEBUG_ERROR messages as a listener decodes them, " | " between
  std::string events;      // the platform error events, low byte of each value
  std::string assertions;  // the expressions of the assertions reported
  std::string outcome;     // "completed", or the first run that did not complete
  std::string invariants;  // "ok", or the first byte changed where the module must not write
};

// One failure: a status the call returns, before or (a warning) after doing its work.
struct Failure {
  std::string name;  // column heading
  EFI_STATUS status;
  bool after_work;
};

// A call site: which call of which name fails (FaultRule), or a change to the platform itself.
struct CallSite {
  std::string name;                                  // row heading
  std::string call;                                  // FaultRule call name, empty for a platform row
  uint32_t nth;                                      // 1-based; 0 = every call
  std::vector<Failure> failures;                     // the columns that apply
  std::function<void(sim::MachineConfig &)> config;  // platform rows: the changed platform
  std::function<void(sim::Machine &)> devices;       // platform rows: devices mapped over the real ones
};

// The failures of a service call: errors of several kinds, the status code service's "not yet", a warning.
std::vector<Failure> ServiceFailures();
// The whole matrix, in table order.
std::vector<CallSite> Matrix();
// The platform every cell starts from (also the healthy run).
sim::MachineConfig MatrixPlatform();
// Runs one cell; failure is ignored for platform rows. module: a built image to run instead of the
// linked module (null: the linked one).
Observation RunCell(const CallSite &site, const Failure &failure, sim::ModuleCode *module = nullptr);
// One markdown table line.
std::string TableLine(const CallSite &site, const Failure &failure, const Observation &o);

}  // namespace rel

#endif
