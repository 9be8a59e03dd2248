// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Reference.h"

#include <cstring>
#include <string>

#include "Commands.h"
#include "Simulator/Core/FaultPoint.h"
#include "Simulator/Scenario/Keys.h"

namespace sim {
namespace {

// A Markdown cell: a '|' in the text would end it.
std::string Cell(const std::string &text) {
  std::string out;
  // "in|out" becomes "in\|out", which Markdown shows as a plain bar within the cell.
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

std::string Code(const std::string &text) { return "`" + text + "`"; }

}  // namespace

// Goes through all keys once per table, so the rows come out grouped in the order of
// kScenarioTables, and within a table in the order of kScenarioKeys. A key whose table name
// matches no entry there is not printed.
void PrintScenarioKeys(std::ostream &out, bool markdown) {
  if (markdown) out << "| Table | Key | Meaning, unit (default) |\n|---|---|---|\n";
  for (std::size_t t = 0; t < kScenarioTableCount; ++t) {
    const ScenarioTable &table = kScenarioTables[t];
    bool first = true;
    for (std::size_t i = 0; i < kScenarioKeyCount; ++i) {
      const ScenarioKey &key = kScenarioKeys[i];
      if (std::strcmp(key.table, table.name) != 0) continue;
      if (markdown) {
        // The table with the empty name has a header that is plain text, not something to type, so
        // it gets no backquotes.
        const std::string header = *table.name != '\0' ? Code(table.header) : table.header;
        // Only a table's first row carries the header; the rows below it leave that cell blank.
        out << "| " << (first ? header : "") << " | " << Code(key.key) << " | " << Cell(key.meaning) << " |\n";
      } else {
        // Key "b" of table "a" prints as "a.b: ...", and a key of the unnamed table as "b: ...".
        out << (*table.name != '\0' ? std::string(table.name) + "." : "") << key.key << ": " << key.meaning << "\n";
      }
      first = false;
    }
  }
}

void PrintFaultPoints(std::ostream &out, bool markdown) {
  if (markdown) out << "| Point | Fails | Trace |\n|---|---|---|\n";
  for (const FaultPointInfo &info : kFaultPoints) {
    // The trace's name only where it differs from the point's.
    const bool traced = *info.trace != '\0';
    // False for an untraced point too, so the output below tests traced first. A point traced
    // under its own name gets an empty cell, or no suffix in the plain form.
    const bool differs = traced && std::strcmp(info.trace, info.name) != 0;
    if (markdown) {
      out << "| " << Code(info.name) << " | " << Cell(info.what) << " | "
          << (!traced   ? "not traced"
              : differs ? Code(info.trace)
                        : std::string())
          << " |\n";
    } else {
      out << info.name << ": " << info.what
          << (!traced   ? " (not traced)"
              : differs ? " (traced as " + std::string(info.trace) + ")"
                        : std::string())
          << "\n";
    }
  }
}

void PrintExitCodes(std::ostream &out, bool markdown) {
  if (markdown) out << "| Status | Meaning |\n|---|---|\n";
  for (const ExitCode &exit : kExitCodes) {
    // An entry's own text, when it has one, takes the place of the number.
    const std::string shown = exit.shown != nullptr ? exit.shown : std::to_string(exit.code);
    if (markdown) {
      out << "| " << shown << " | " << Cell(exit.meaning) << " |\n";
    } else {
      out << shown << ": " << exit.meaning << "\n";
    }
  }
}

}  // namespace sim
