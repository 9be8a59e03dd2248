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

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A file that does not exist yet reads as an empty string, so the log can be polled before QEMU
// has created it.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

std::optional<QemuResult> TimeQemu(const QemuRun &run, std::string *error) {
  char dir_template[] = "/tmp/logkel-bench-XXXXXX";
  const char *dir = mkdtemp(dir_template);
  if (dir == nullptr) {
    *error = "cannot create a temporary directory";
    return std::nullopt;
  }
  const std::string log = std::string(dir) + "/boot.log";
  const std::string com1 = std::string(dir) + "/com1.txt";
  const std::string com2 = std::string(dir) + "/com2.txt";
  std::vector<std::string> args = {"qemu-system-i386",
                                   "-M",
                                   "q35",
                                   "-accel",
                                   "tcg",
                                   "-display",
                                   "none",
                                   "-no-reboot",
                                   "-serial",
                                   "file:" + com1,
                                   "-serial",
                                   "file:" + com2,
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
  args.insert(args.end(), run.extra.begin(), run.extra.end());
  // These pointers lead into the strings of args, so args must not change from here until execvp;
  // the null entry ends the list for it.
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);  // the child must not repeat what is still buffered
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and stream buffers copied from the parent. The 127 is checked
    // below to report that QEMU could not be started.
    _exit(127);
  }
  if (pid < 0) {
    *error = "fork failed";
    // Nothing has been written to the directory yet, so rmdir alone is enough.
    rmdir(dir);
    return std::nullopt;
  }

  // The time is taken at the marker; the program then reports and leaves QEMU.
  std::optional<double> seconds;
  bool exited = false;
  int status = 0;
  while (!exited && Since(start) <= run.timeout_s) {
    // Taken before the log is read, so the cost of reading it is not counted.
    const double elapsed = Since(start);
    if (!seconds && ReadFile(log).find(run.until) != std::string::npos) seconds = elapsed;
    exited = waitpid(pid, &status, WNOHANG) == pid;
    // QEMU may write the marker and exit between the read above and waitpid. If the first read at
    // 1.500 s finds nothing and QEMU is then reaped, this second look still finds the marker and
    // records 1.500 s.
    if (exited && !seconds && ReadFile(log).find(run.until) != std::string::npos) seconds = elapsed;
    if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!exited) {
    // Out of time: the kill and the blocking waitpid leave no zombie, and the files are final
    // before they are read below.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  QemuResult result{seconds.value_or(0.0), ReadFile(log), ReadFile(com1), ReadFile(com2)};
  // The files are already copied into the result; they go first because rmdir removes only an
  // empty directory.
  for (const std::string &file : {log, com1, com2}) std::remove(file.c_str());
  rmdir(dir);
  // Once the marker was seen the run counts, even if QEMU then had to be killed; its exit status
  // is not looked at.
  if (seconds) return result;
  if (exited && WIFEXITED(status) && WEXITSTATUS(status) == 127) *error = "qemu-system-i386 not found";
  else if (exited) *error = "QEMU exited before \"" + run.until + "\" appeared in the boot log";
  else *error = "QEMU did not reach \"" + run.until + "\" in time";
  return std::nullopt;
}

}  // namespace bench
