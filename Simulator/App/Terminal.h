// What the output streams are connected to: colours and progress only for a person at a terminal.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_APP_TERMINAL_H_
#define SIMULATOR_APP_TERMINAL_H_

#include <string>

#include "Render/AnsiScreen.h"

namespace sim {

bool StdoutIsTerminal();
// The report to stdout; the system's reason of the first write that failed is kept for StdoutError.
void PrintReport(const std::string &text);
void NoteStdoutState();  // after a report written to std::cout by other means
int StdoutError();       // 0 when no report write has failed
// Colours for stdout: none for pipes and files or when NO_COLOR is set, the exact palette when the
// terminal says it has 24-bit colour.
render::AnsiColour StdoutColour();

// One status line on stderr, rewritten in place; silent unless stderr is a terminal.
class Progress {
 public:
  Progress();
  ~Progress();
  void Show(const std::string &text);
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
};

}  // namespace sim

#endif
