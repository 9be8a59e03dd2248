// A file the program writes: made under a temporary name beside its final one and renamed into place
// only once it is complete, so a failed or interrupted run never leaves half a file under that name
// nor destroys what was there. A signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE) removes the temporary files
// and ends the process with status 128 + the signal.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_APP_OUTPUT_FILE_H_
#define SIMULATOR_APP_OUTPUT_FILE_H_

#include <memory>
#include <string>

namespace sim {

class OutputFile {
 public:
  // Null with *error (the system's reason) when the folder cannot take the file or the name is a
  // folder. A name that is not a regular file (/dev/null, a pipe) is written directly.
  static std::unique_ptr<OutputFile> Create(const std::string &path, std::string *error);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  const std::string &WritePath() const { return write_path_; }  // where the writer writes, then closes
  // The finished file under its final name; false with *error when the rename fails.
  bool Commit(std::string *error);

 private:
  OutputFile(std::string final_path, std::string write_path, int slot);

  std::string final_path_, write_path_;
  int slot_;  // in the signal handler's table; -1 when written directly
};

// Removes every temporary file not yet renamed; async-signal-safe, for a process that ends without
// unwinding (a signal, memory that ran out). True when one was removed.
bool RemoveUnfinishedOutputs();

// Installs the handler that removes the temporary files on SIGINT, SIGTERM, SIGHUP and SIGPIPE.
void RemoveOutputsOnSignals();

// The same file by any path (a symlink, a hard link, ./x and x): device and inode when it exists,
// else the folder's resolved path and the name.
std::string FileIdentity(const std::string &path);

}  // namespace sim

#endif
