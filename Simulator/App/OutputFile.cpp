// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "Commands.h"

namespace sim {
namespace {

// The temporary names the signal handler removes: set before the file exists, cleared once it is
// renamed or removed. Pointers to strings the OutputFile owns, so the handler touches no allocator.
constexpr int kSlots = 8;
// The pointers are volatile, not the characters, so each store is made where it is written and the
// handler sees it. A null entry is a free slot.
const char *volatile g_temporary[kSlots];

// Plain write(2), since stdio may hold a lock or a half-changed buffer when the signal arrives.
void WriteStderr(const char *text) {
  const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  (void)written;
}

extern "C" void OnSignal(int signal) {
  const bool removed = RemoveUnfinishedOutputs();
  // A reader that went away (SIGPIPE) is told nothing unless a file was lost with it.
  if (removed || signal != SIGPIPE) {
    WriteStderr("logkel-sim: stopped by ");
    WriteStderr(signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGPIPE");
    WriteStderr(removed ? "; the unfinished output files were removed\n" : "\n");
  }
  // _exit runs no destructors or atexit handlers, which could deadlock or corrupt state inside a
  // signal handler.
  _exit(kExitSignalBase + signal);
}

// "out.png" gives ".", "/out.png" gives "/", and "a/b/out.png" gives "a/b".
std::string Folder(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// realpath needs the whole path to exist, so for a new file only the folder is resolved and the
// name is put back. With no such folder either, the path stays as given.
std::string Resolved(const std::string &path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) != nullptr) return buffer;
  if (char *folder = realpath(Folder(path).c_str(), buffer)) return std::string(folder) + "/" + Base(path);
  return path;
}

}  // namespace

bool RemoveUnfinishedOutputs() {
  bool removed = false;
  for (const char *volatile &slot : g_temporary) {
    const char *name = slot;
    // unlink stands left of the ||, so an earlier success cannot short-circuit the removal of
    // later files. A name registered but not yet created just fails to unlink and does not count.
    if (name != nullptr) removed = unlink(name) == 0 || removed;
  }
  return removed;
}

void RemoveOutputsOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

// The prefixes keep the two forms apart. Commit's rename puts a new inode under the name, so
// compare only identities taken before any output is committed.
std::string FileIdentity(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  return "path " + Resolved(path);
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string &path, std::string *error) {
  // Zeroed because the fchmod below takes st_mode 0 to mean that no file was there before.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      *error = std::strerror(EISDIR);
      return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
      // Opened only to learn now whether it can be written; the writer opens the path again
      // itself.
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) {
        *error = std::strerror(errno);
        return nullptr;
      }
      ::close(fd);
      // Slot -1 turns both Commit and the destructor into no-ops, so the device or pipe is never
      // renamed or unlinked.
      return std::unique_ptr<OutputFile>(new OutputFile(path, path, -1));
    }
    // A rename needs write permission on the folder only, so without this check a read-only file
    // would be replaced.
    if (::access(path.c_str(), W_OK) != 0) {
      *error = std::strerror(errno);
      return nullptr;
    }
  }
  int slot = 0;
  while (slot < kSlots && g_temporary[slot] != nullptr) ++slot;
  if (slot == kSlots) {
    *error = "too many output files";
    return nullptr;
  }
  // A symlink's target is replaced, as writing through it would have done.
  const std::string final_path = Resolved(path);
  std::unique_ptr<OutputFile> file(
      new OutputFile(final_path, Folder(final_path) + "/." + Base(final_path) + ".XXXXXX", slot));
  // Registered before mkstemp, so no signal can fall between creation and registration. mkstemp
  // fills in the X's in this same buffer, and the object stays put on the heap, so the pointer
  // holds until the slot is cleared.
  g_temporary[slot] = file->write_path_.c_str();
  const int fd = mkstemp(file->write_path_.data());
  if (fd < 0) {
    *error = std::strerror(errno);
    g_temporary[slot] = nullptr;
    // Nothing was created, so the destructor must neither unlink nor touch the slot.
    file->slot_ = -1;
    return nullptr;
  }
  // mkstemp makes the file private; the final file gets the permissions a new file would have.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, hence the second call to put it back.
  umask(mask);
  // A new file under umask 022 gets 0666 & ~022 = 0644; 07777 drops the file type bits of an
  // existing one.
  const int mode_set = fchmod(fd, (info.st_mode != 0 ? info.st_mode & 07777 : 0666) & ~mask);
  (void)mode_set;
  ::close(fd);
  return file;
}

OutputFile::OutputFile(std::string final_path, std::string write_path, int slot)
    : final_path_(std::move(final_path)), write_path_(std::move(write_path)), slot_(slot) {}

OutputFile::~OutputFile() {
  if (slot_ < 0) return;
  ::unlink(write_path_.c_str());
  // Cleared after the unlink: a signal in between only tries the removal again, while the other
  // order could leave the file behind.
  g_temporary[slot_] = nullptr;
}

bool OutputFile::Commit(std::string *error) {
  if (slot_ < 0) return true;
  if (::rename(write_path_.c_str(), final_path_.c_str()) != 0) {
    *error = std::strerror(errno);
    // The slot is kept, so the destructor still removes the temporary file.
    return false;
  }
  g_temporary[slot_] = nullptr;
  slot_ = -1;
  return true;
}

}  // namespace sim
