// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace sim {

namespace {
// Holds the first failure only; 0 means none so far.
int g_stdout_error = 0;
}  // namespace

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void PrintReport(const std::string &text) {
  // Cleared so that a nonzero errno after the flush comes from this write, not from an earlier
  // call.
  errno = 0;
  std::cout << text << std::flush;
  NoteStdoutState();
}

void NoteStdoutState() {
  // The stream stays failed after one error, so later calls must not overwrite the first reason.
  // EIO stands in when errno says nothing, because 0 would read as success.
  if (!std::cout && g_stdout_error == 0) g_stdout_error = errno != 0 ? errno : EIO;
}

int StdoutError() { return g_stdout_error; }

render::AnsiColour StdoutColour() {
  // NO_COLOR counts by being set, even to an empty value.
  if (!StdoutIsTerminal() || std::getenv("NO_COLOR") != nullptr) return render::AnsiColour::kNone;
  const char *colourterm = std::getenv("COLORTERM");
  if (colourterm != nullptr && (std::strcmp(colourterm, "truecolor") == 0 || std::strcmp(colourterm, "24bit") == 0))
    return render::AnsiColour::kTrueColour;
  return render::AnsiColour::kBasic16;
}

Progress::Progress() : enabled_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { Clear(); }

void Progress::Show(const std::string &text) {
  if (!enabled_) return;
  // Return to column 0, then erase to the end of the line: a shorter text leaves no tail of the
  // longer one before it.
  std::fprintf(stderr, "\r\x1b[K%s", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Clear() {
  if (!enabled_ || !shown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace sim
