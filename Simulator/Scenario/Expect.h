// The [expect] block of a scenario: what a run must show, checked after it, so that scenario files
// serve as regression tests.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_SCENARIO_EXPECT_H_
#define SIMULATOR_SCENARIO_EXPECT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Machine;
struct ScenarioRun;

struct Expectations {
  template <class T>
  struct Item {
    T value;
    uint32_t line;  // where the key stands, for the failure message
  };
  using Texts = Item<std::vector<std::string>>;

  std::optional<Item<std::string>> entry_status;
  std::optional<Texts> send_status;                     // one status name per send, in order
  std::optional<Item<std::string>> cric_status;         // "02 02"
  std::optional<Texts> screen_contains, screen_absent;  // per screen row
  std::optional<Texts> serial_contains;                 // in the bytes of any UART
  std::optional<Texts> serial_ports;                    // exactly the UARTs that received bytes ("0x3F8")
  std::optional<Texts> debug_contains, debug_absent;    // in the decoded debug messages
  std::optional<Texts> assertion_contains;              // in an assertion's expression
  std::optional<Item<uint32_t>> assertion_count, breakpoint_count, mp_received_count;
  std::optional<Item<std::string>> outcome;  // the start of the outcome text

  bool Empty() const;
};

struct ExpectFailure {
  std::string key;  // "expect.cric_status"
  uint32_t line;    // 0: no key of the file stands for it (the outcome a scenario expects by default)
  std::string expected;
  std::string actual;
  std::string message;  // when set, the whole sentence the report prints instead of expected / actual
};

// Every failed item, in the order of the file's lines. A run that did not complete fails unless
// [expect] outcome expects that, with or without an [expect] block.
std::vector<ExpectFailure> CheckExpectations(const Expectations &expect, const ScenarioRun &run,
                                             const Machine &machine);

// The UART ports that received bytes, as "0x3F8", and the bytes each received.
struct SerialCapture {
  std::string port;
  std::vector<uint8_t> bytes;
};
std::vector<SerialCapture> SerialByPort(const Machine &machine);

}  // namespace sim

#endif
