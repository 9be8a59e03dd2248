// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Expect.h"

#include <algorithm>
#include <cstdio>

#include "Kit/CricMap.h"
#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Core/Machine.h"
#include "Simulator/Devices/Uart16550.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Simulator/Scenario/Scenario.h"
#include "Simulator/Scenario/TomlReader.h"

namespace sim {
namespace {

// Reads the [expect] table into optional items and, after a run, compares them with what the
// machine recorded. ReadExpect stores each value with its source line; a key left out stays an
// empty optional, which the comparisons skip. CheckExpectations gathers the actual values, and a
// Checker appends the mismatches to one shared list. The outcome is handled apart, since it is a
// prefix test and has a default even when no key is given. The list is sorted by line at the end.
std::string Quoted(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    // Only newlines and quotes are escaped; other bytes pass unchanged, and the text report puts
    // the result through TerminalText before printing it.
    if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

std::string List(const std::vector<std::string> &items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Quoted(items[i]);
  return out + "]";
}

// Holds a reference to the caller's list, so that list must outlive the checker. Each mismatch is
// appended and checking goes on, so one run reports all its failures.
class Checker {
 public:
  explicit Checker(std::vector<ExpectFailure> &failures) : failures_(failures) {}

  // T is deduced from the wanted item, the actual value and the show function together, so all
  // three must agree exactly. That is why callers cast size() to uint32_t. The show function runs
  // only on a mismatch.
  template <class T>
  void Equal(const char *key, const std::optional<Expectations::Item<T>> &want, const T &got,
             std::string (*show)(const T &)) {
    if (want && !(want->value == got)) Fail(key, want->line, show(want->value), show(got));
  }

  // Each wanted text must (or must not) occur in one of the haystack's entries.
  void Contains(const char *key, const std::optional<Expectations::Texts> &want,
                const std::vector<std::string> &haystack, bool present, const char *where) {
    if (!want) return;
    for (const std::string &needle : want->value) {
      bool found = false;
      // The search stays within one entry, so a text that runs from one screen row into the next
      // is not found.
      for (const std::string &h : haystack) found = found || h.find(needle) != std::string::npos;
      // One comparison serves both directions. With an empty haystack found stays false: a wanted
      // text fails and an unwanted one passes. Each text that fails gets its own entry, all with
      // the line of the key.
      if (found != present) {
        Fail(key, want->line, Quoted(needle) + (present ? " in " : " not in ") + where, found ? "present" : "absent");
      }
    }
  }

  void Fail(const char *key, uint32_t line, std::string expected, std::string actual) {
    // The last field, the message, stays empty, which makes the report print the expected and
    // actual pair.
    failures_.push_back({std::string("expect.") + key, line, std::move(expected), std::move(actual), {}});
  }

 private:
  std::vector<ExpectFailure> &failures_;
};

std::string ShowText(const std::string &s) { return Quoted(s); }
std::string ShowList(const std::vector<std::string> &v) { return List(v); }
std::string ShowCount(const uint32_t &n) { return std::to_string(n); }

}  // namespace

// Names every optional one by one, so a new expectation has to be added here too, or a block
// holding only that key would count as empty.
bool Expectations::Empty() const {
  return !entry_status && !send_status && !cric_status && !screen_contains && !screen_absent && !serial_contains &&
         !serial_ports && !debug_contains && !debug_absent && !assertion_contains && !assertion_count &&
         !breakpoint_count && !mp_received_count && !outcome;
}

Expectations ReadExpect(const Reader &r, const toml::table &t) {
  // Unknown keys are dealt with before the loop, which is why the chain of ifs below has no final
  // else.
  r.OnlyKeys(t, "expect");
  Expectations e;
  auto line = [](const toml::node &n) { return static_cast<uint32_t>(n.source().begin.line); };
  // A text, or an array of texts, each of which must hold.
  auto texts = [&](const toml::node &n, const std::string &key) {
    // The line is that of the value as a whole, so every text of a list spread over several lines
    // reports where the list starts.
    Expectations::Texts out{{}, line(n)};
    if (const toml::array *list = n.as_array()) {
      for (const toml::node &item : *list) out.value.push_back(r.String(item, key));
    } else {
      out.value.push_back(r.String(n, key));
    }
    return out;
  };
  // The range passed to Int is exactly that of uint32_t, so the cast loses nothing.
  auto count = [&](const toml::node &n, const std::string &key) {
    return Expectations::Item<uint32_t>{static_cast<uint32_t>(r.Int(n, key, 0, 0xFFFFFFFFll)), line(n)};
  };
  for (const auto &[k, node] : t) {
    const std::string key = "expect." + std::string(k.str());
    if (k == "entry_status") {
      // Called only to check the name. The text itself is kept, because the check compares it with
      // StatusName of the run's status.
      r.Status(node, key);
      e.entry_status = {{r.String(node, key)}, line(node)};
    }
    if (k == "send_status") {
      // The loop below dereferences as_array(), which is null for anything but an array, so this
      // relies on Fail not returning.
      if (!node.is_array()) r.Fail(node, key, "expected an array of status names, one per [[send]]");
      e.send_status = texts(node, key);
      // A send that never returns has no status: "dead loop" or "hung" stands for it.
      for (const toml::node &item : *node.as_array()) {
        const std::string name = r.String(item, key);
        if (name != "dead loop" && name != "hung") r.Status(item, key);
      }
    }
    if (k == "cric_status") {
      const std::vector<uint8_t> bytes = r.Hex(node, key);
      if (bytes.size() != 2) r.Fail(node, key, "expected the two status bytes, like \"02 00\"");
      // Parsing the bytes and writing them back through HexBytes gives the same form as the actual
      // value, which is compared as text.
      e.cric_status = {{HexBytes(bytes)}, line(node)};
    }
    if (k == "screen_contains") e.screen_contains = texts(node, key);
    if (k == "screen_absent") e.screen_absent = texts(node, key);
    if (k == "serial_contains") e.serial_contains = texts(node, key);
    if (k == "serial_ports") {
      if (!node.is_array()) r.Fail(node, key, "expected an array of UART bases, like [\"0x3F8\"]");
      e.serial_ports = texts(node, key);
      for (const std::string &port : e.serial_ports->value) {
        // Ports are compared as text with what SerialByPort prints, so only these two spellings
        // could ever match.
        if (port != "0x3F8" && port != "0x2F8")
          r.Fail(node, key, "expected \"0x3F8\" or \"0x2F8\", got \"" + port + "\"");
      }
    }
    if (k == "debug_contains") e.debug_contains = texts(node, key);
    if (k == "debug_absent") e.debug_absent = texts(node, key);
    if (k == "assertion_contains") e.assertion_contains = texts(node, key);
    if (k == "assertion_count") e.assertion_count = count(node, key);
    if (k == "breakpoint_count") e.breakpoint_count = count(node, key);
    if (k == "mp_received_count") e.mp_received_count = count(node, key);
    if (k == "outcome") {
      const std::string text = r.String(node, key);
      // rfind with position 0 tests for a prefix, so the file may give more than the bare word,
      // and the check then wants the outcome to start with all of it.
      if (text.rfind("completed", 0) != 0 && text.rfind("dead loop", 0) != 0 && text.rfind("hung", 0) != 0)
        r.Fail(node, key, "expected \"completed\", \"dead loop\" or \"hung\" (the start of the outcome)");
      e.outcome = {{text}, line(node)};
    }
  }
  return e;
}

std::vector<SerialCapture> SerialByPort(const Machine &machine) {
  std::vector<SerialCapture> out;
  // COM1 always comes before COM2. The serial_ports check compares whole lists, so a file naming
  // both must use this order: ["0x3F8", "0x2F8"].
  for (const Uart16550 *uart : {sim::BoardOf(machine).Diagnostics().com1, sim::BoardOf(machine).Diagnostics().com2}) {
    // A UART that is missing or sent nothing is left out, so serial_ports lists only ports with
    // output.
    if (uart == nullptr || uart->Sent().empty()) continue;
    char port[8];
    std::snprintf(port, sizeof port, "0x%03X", uart->Base());
    out.push_back({port, uart->Sent()});
  }
  return out;
}

std::vector<ExpectFailure> CheckExpectations(const Expectations &expect, const ScenarioRun &run,
                                             const Machine &machine) {
  std::vector<ExpectFailure> failures;
  Checker check(failures);

  check.Equal("entry_status", expect.entry_status, StatusName(run.entry_status), ShowText);

  std::vector<std::string> sends;
  for (const SendRecord &s : machine.Recorder().Sends()) sends.push_back(SendResultName(s));
  // Compares the whole list: two sends against one expected status fail, and so does the right set
  // in the wrong order.
  check.Equal("send_status", expect.send_status, sends, ShowList);

  check.Equal("cric_status", expect.cric_status,
              HexBytes(machine.Memory().NvramBytes(kit::kInterfaceStatusOffset, kit::kInterfaceStatusSize)), ShowText);

  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) rows.push_back(machine.Memory().ScreenRow(r));
  check.Contains("screen_contains", expect.screen_contains, rows, true, "a screen row");
  check.Contains("screen_absent", expect.screen_absent, rows, false, "any screen row");

  std::vector<std::string> serial, ports;
  for (const SerialCapture &c : SerialByPort(machine)) {
    // One entry per UART, so a text has to stand within the bytes of a single port.
    serial.emplace_back(c.bytes.begin(), c.bytes.end());
    ports.push_back(c.port);
  }
  check.Contains("serial_contains", expect.serial_contains, serial, true, "the serial output");
  check.Equal("serial_ports", expect.serial_ports, ports, ShowList);

  std::vector<std::string> debug;
  for (const DebugMessage &m : machine.Recorder().DebugLog()) debug.push_back(m.text);
  check.Contains("debug_contains", expect.debug_contains, debug, true, "the debug log");
  check.Contains("debug_absent", expect.debug_absent, debug, false, "the debug log");

  std::vector<std::string> assertions;
  // Only the expression is searched, not the file name or line of the assertion.
  for (const AssertionRecord &a : machine.Recorder().Assertions()) assertions.push_back(a.expression);
  check.Contains("assertion_contains", expect.assertion_contains, assertions, true, "an assertion");
  check.Equal("assertion_count", expect.assertion_count, static_cast<uint32_t>(assertions.size()), ShowCount);
  check.Equal("breakpoint_count", expect.breakpoint_count,
              static_cast<uint32_t>(machine.Recorder().Breakpoints().size()), ShowCount);
  check.Equal("mp_received_count", expect.mp_received_count,
              static_cast<uint32_t>(sim::BoardOf(machine).Calls().MpReceived().size()), ShowCount);

  // The expected text need only start the actual one, so "hung" accepts any outcome text beginning
  // with that word.
  if (expect.outcome && run.outcome.text.rfind(expect.outcome->value, 0) != 0) {
    check.Fail("outcome", expect.outcome->line, Quoted(expect.outcome->value) + "...", Quoted(run.outcome.text));
  } else if (!expect.outcome && run.outcome.kind != Outcome::completed) {
    const std::string how = run.outcome.kind == Outcome::dead_loop ? "in a " : "";
    failures.push_back({"outcome", 0, "\"completed\"", Quoted(run.outcome.text),
                        "the run ended " + how + run.outcome.text +
                            "; the scenario expects it to complete ([expect] outcome can expect this)"});
  }
  // Checked item by item above; reported as the file has them, the outcome a file leaves unsaid last.
  std::stable_sort(failures.begin(), failures.end(), [](const ExpectFailure &a, const ExpectFailure &b) {
    return (a.line == 0 ? UINT32_MAX : a.line) < (b.line == 0 ? UINT32_MAX : b.line);
  });
  return failures;
}

}  // namespace sim
