// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "QemuTimer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace bench {
namespace {

// Measures how long QEMU takes to reach a marker text by polling the debug log it writes. TimeQemu
// makes a temporary directory, forks QEMU with its serial and debug output sent to files there,
// and rereads the log between 2 ms sleeps until the marker appears, the child exits or the time
// runs out. Once the fork has succeeded, each way out reaps the child and removes the files.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<double> TimeQemu(const QemuRun &run, std::string *error) {
  char dir_template[] = "/tmp/logkel-bench-XXXXXX";
  const char *dir = mkdtemp(dir_template);
  if (dir == nullptr) {
    *error = "cannot create a temporary directory";
    return std::nullopt;
  }
  const std::string log = std::string(dir) + "/boot.log";
  const std::string serial = std::string(dir) + "/serial.txt";
  std::vector<std::string> args = {"qemu-system-i386",
                                   "-M",
                                   "q35",
                                   "-accel",
                                   "tcg",
                                   "-display",
                                   "none",
                                   "-no-reboot",
                                   "-serial",
                                   "file:" + serial,
                                   "-debugcon",
                                   "file:" + log,
                                   "-device",
                                   "isa-debug-exit,iobase=0xf4,iosize=0x04",
                                   "-monitor",
                                   "none",
                                   "-kernel",
                                   run.kernel,
                                   "-append",
                                   run.append};
  std::vector<char *> argv;
  // These pointers lead into the strings of args, so args must not change between here and the
  // exec.
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);  // the child must not repeat what is still buffered
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers inherited from the parent, and
    // 127 is the status the parent reports as a missing program.
    _exit(127);
  }
  if (pid < 0) {
    *error = "fork failed";
    return std::nullopt;
  }

  std::optional<double> seconds;
  for (;;) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Until QEMU has created the log, ReadFile gives an empty string and the loop simply goes on.
    if (ReadFile(log).find(run.until) != std::string::npos) {
      seconds = elapsed;
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The marker may have been written between the read above and the exit, so the log is read
      // once more before the run counts as failed.
      if (ReadFile(log).find(run.until) != std::string::npos) {
        seconds = elapsed;
      } else {
        *error = WIFEXITED(status) && WEXITSTATUS(status) == 127
                     ? "qemu-system-i386 not found"
                     : "QEMU exited before \"" + run.until + "\" appeared in the boot log";
      }
      std::remove(log.c_str());
      std::remove(serial.c_str());
      rmdir(dir);
      return seconds;
    }
    if (elapsed > run.timeout_s) {
      *error = "QEMU did not reach \"" + run.until + "\" in time";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The child has not been reaped on this path, so pid still belongs to it. Waiting for its end
  // comes before the removal, so that it cannot write to the files any more.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::remove(log.c_str());
  std::remove(serial.c_str());
  rmdir(dir);
  return seconds;
}

}  // namespace bench
