// Reading scenario TOML with errors that name the file, the line and the key.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_SCENARIO_TOML_READER_H_
#define SIMULATOR_SCENARIO_TOML_READER_H_

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "Simulator/Scenario/Keys.h"
#include "Simulator/Scenario/Scenario.h"

namespace sim {

// Turns toml++ nodes into typed values for the section readers, and stops at the first one that
// does not fit. The section readers look a node up, then pass it here with its dotted key; each
// check that fails ends in Fail, which throws a ScenarioError carrying the stored file name and
// the line where the node begins. So a value that is returned has already passed its type and
// range checks, and no caller tests for errors. The only state is the file name, set at
// construction.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  [[noreturn]] void Fail(const toml::node &node, const std::string &key, const std::string &problem) const {
    throw ScenarioError(file_, node.source().begin.line, key, problem);
  }

  // Every key of the table must be one the section lists in kScenarioKeys.
  void OnlyKeys(const toml::table &table, const std::string &section) const {
    // Readers that pick keys by comparing names skip what they do not match, so without this check
    // a misspelt key would be silently ignored.
    const std::vector<std::string> known = KnownKeys(section);
    for (const auto &[key, node] : table) {
      bool ok = false;
      for (const std::string &k : known) ok = ok || key.str() == k;
      if (!ok) Fail(node, Join(section, std::string(key.str())), "unknown key");
    }
  }

  static std::string Join(const std::string &section, const std::string &key) {
    return section.empty() ? key : section + "." + key;
  }

  const toml::table &Table(const toml::node &node, const std::string &key) const {
    if (!node.is_table()) Fail(node, key, "expected a table");
    return *node.as_table();
  }

  bool Bool(const toml::node &node, const std::string &key) const {
    if (!node.is_boolean()) Fail(node, key, "expected true or false");
    return node.as_boolean()->get();
  }

  // Both bounds are inclusive. Callers cast the result to a narrower type and rely on the range:
  // with 0..0xFFFF, 65536 is refused instead of wrapping to 0.
  int64_t Int(const toml::node &node, const std::string &key, int64_t lo, int64_t hi) const {
    if (!node.is_integer()) Fail(node, key, "expected an integer");
    int64_t v = node.as_integer()->get();
    if (v < lo || v > hi) Fail(node, key, "out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
  }

  std::string String(const toml::node &node, const std::string &key) const {
    if (!node.is_string()) Fail(node, key, "expected a string");
    return node.as_string()->get();
  }

  EFI_STATUS Status(const toml::node &node, const std::string &key) const {
    std::string name = String(node, key);
    EFI_STATUS status = 0;
    if (!ParseStatusName(name, &status)) Fail(node, key, "unknown status name \"" + name + "\"");
    return status;
  }

  std::vector<uint8_t> Hex(const toml::node &node, const std::string &key) const {
    std::string text = String(node, key);
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string token;
    // Whitespace separates the bytes: "02 00 41" gives 2, 0, 65, while "0200" is one token of four
    // characters and is refused. An empty string gives no bytes.
    while (in >> token) {
      if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
          !std::isxdigit(static_cast<unsigned char>(token[1])))
        Fail(node, key, "expected hex bytes like \"02 00 41\", got \"" + token + "\"");
      // Two hex digits are certain here, so stoul cannot throw and the value fits a byte.
      bytes.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    }
    return bytes;
  }

  MpConfig::Ack Ack(const toml::node &node, const std::string &key) const {
    std::string mode = String(node, key);
    if (mode == "after_us") return MpConfig::after_us;
    if (mode == "never") return MpConfig::never;
    if (mode == "after_reads") return MpConfig::after_reads;
    Fail(node, key, "expected \"after_us\", \"never\" or \"after_reads\"");
  }

  const std::string &File() const { return file_; }

 private:
  std::string file_;
};

// The [expect] table.
Expectations ReadExpect(const Reader &r, const toml::table &t);

}  // namespace sim

#endif
