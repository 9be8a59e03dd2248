// logkel-sim run as a user runs it, from a test: its exit status and what it printed, and files of the
// test's own to hand it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_SIMULATOR_APP_SIM_PROGRAM_H_
#define TESTS_SIMULATOR_APP_SIM_PROGRAM_H_

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace simtest {

struct Result {
  int status;
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ctest runs the tests of a program in parallel, and other builds of the tree may run them at the same
// time: every file name is the test's and the process's own.
inline std::string TempPath(const std::string &suffix) {
  return testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
         std::to_string(getpid()) + suffix;
}

// A word for the shell whatever it holds (the build's path may have blanks).
inline std::string ShellQuoted(const std::string &word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// shell_prefix runs in the same shell first (a ulimit).
inline Result Sim(const std::string &args, const std::string &shell_prefix = "") {
  const std::string base = TempPath("");
  const std::string out = base + ".out", err = base + ".err";
  const int raw = std::system(
      (shell_prefix + ShellQuoted(LOGKEL_SIM_PROGRAM) + " " + args + " >" + out + " 2>" + err).c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

inline std::string WriteFile(const std::string &name, const std::string &text) {
  const std::string path = TempPath("_" + name);
  std::ofstream(path) << text;
  return path;
}

}  // namespace simtest

#endif
