// A reader of the value change dumps the simulator writes, for the tests: each signal's changes in order.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_SIMULATOR_WAVEFORM_VCD_READ_H_
#define TESTS_SIMULATOR_WAVEFORM_VCD_READ_H_

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vcdtest {

struct Dump {
  std::map<std::string, std::string> type;                                // name -> wire / event
  std::map<std::string, std::vector<std::pair<uint64_t, bool>>> changes;  // name -> (time, level)
  uint64_t end_ns = 0;                                                    // the last timestamp
  bool ordered = true;                                                    // timestamps never go back
};

inline Dump Read(const std::string &text) {
  Dump dump;
  std::map<std::string, std::string> name_of;
  std::istringstream in(text);
  uint64_t now = 0;
  bool dumpvars = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$var ", 0) == 0) {
      std::istringstream var(line.substr(5));
      std::string type, size, code, name;
      var >> type >> size >> code >> name;
      name_of[code] = name;
      dump.type[name] = type;
    } else if (line == "$dumpvars") {
      dumpvars = true;
    } else if (line == "$end") {
      dumpvars = false;
    } else if (!line.empty() && line[0] == '#') {
      const uint64_t t = std::stoull(line.substr(1));
      dump.ordered = dump.ordered && t >= now;
      now = dump.end_ns = t;
    } else if (!line.empty() && (line[0] == '0' || line[0] == '1') && name_of.count(line.substr(1)) != 0) {
      if (!dumpvars) dump.changes[name_of[line.substr(1)]].push_back({now, line[0] == '1'});
    }
  }
  return dump;
}

}  // namespace vcdtest

#endif
