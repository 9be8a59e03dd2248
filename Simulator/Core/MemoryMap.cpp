// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "MemoryMap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace sim {

namespace {

constexpr uint32_t kGuardPageSize = 4096;

// A mapping the machine cannot do without failed: the process is out of memory (or of address space,
// under a ulimit), as when new fails, and it goes where new's failures go.
[[noreturn]] void MappingFailed() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

// Best effort: where something already lives next to a window, it stays and the guard is left out.
void MapGuardPage(uint32_t address) {
  void *want = reinterpret_cast<void *>(uintptr_t{address});
  void *got = mmap(want, kGuardPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (got != MAP_FAILED && got != want) munmap(got, kGuardPageSize);
}

// The VGA window is mapped at its physical address once per process and reused by every machine.
uint8_t *VgaWindow() {
  static uint8_t *window = [] {
    void *want = reinterpret_cast<void *>(uintptr_t{kVgaBase});
    void *got = mmap(want, kVgaWindowSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                     -1, 0);
    if (got == MAP_FAILED || got != want) {
      if (got != MAP_FAILED) munmap(got, kVgaWindowSize);
      MappingFailed();
    }
    // Inaccessible pages on both sides, so a stray access just outside the window faults at once.
    MapGuardPage(kVgaBase - kGuardPageSize);
    MapGuardPage(kVgaBase + kVgaWindowSize);
    return static_cast<uint8_t *>(got);
  }();
  return window;
}

// NVRAM stores of finished machines, kept for the next one: a new machine then costs no mapping, and
// dropping the old contents (MADV_DONTNEED) leaves a store that reads as zeros again.
std::vector<uint8_t *> &FreeNvramStores() {
  static std::vector<uint8_t *> stores;
  return stores;
}

uint8_t *TakeNvramStore() {
  auto &free = FreeNvramStores();
  if (!free.empty()) {
    uint8_t *store = free.back();
    free.pop_back();
    return store;
  }
  // The store doubles as the NVRAM device's memory window: guard pages on both sides of it.
  void *mapping = mmap(nullptr, kNvramSize + 2 * kGuardPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) MappingFailed();
  uint8_t *store = static_cast<uint8_t *>(mapping) + kGuardPageSize;
  if (mprotect(store, kNvramSize, PROT_READ | PROT_WRITE) != 0) {
    munmap(mapping, kNvramSize + 2 * kGuardPageSize);
    MappingFailed();
  }
  return store;
}

// The written part comes back zeroed and stays mapped: dropping the pages instead (MADV_DONTNEED) cost a
// system call and made the next machine fault each page in again, more than the zeroing of a few pages.
void GiveBackNvramStore(uint8_t *store, uint32_t written_begin, uint32_t written_end) {
  if (FreeNvramStores().size() < 4) {
    if (written_begin < written_end) std::memset(store + written_begin, 0, written_end - written_begin);
    FreeNvramStores().push_back(store);
  } else if (madvise(store, kNvramSize, MADV_DONTNEED) == 0 && FreeNvramStores().size() < 4) {
    FreeNvramStores().push_back(store);
  } else {
    munmap(store - kGuardPageSize, kNvramSize + 2 * kGuardPageSize);
  }
}

}  // namespace

MemoryMap::MemoryMap(uint16_t cursor, const std::vector<std::string> &screen_rows) : nvram_(TakeNvramStore()) {
  uint8_t *vga = VgaWindow();
  const uint16_t blank = 0x0720;  // ' ' on light grey, as the cell's two bytes in memory order
  uint16_t cells[kVgaPageBytes / 2];
  std::fill_n(cells, kVgaPageBytes / 2, blank);
  std::memcpy(vga, cells, kVgaPageBytes);
  std::memset(vga + kVgaPageBytes, 0, kVgaWindowSize - kVgaPageBytes);
  for (size_t row = 0; row < screen_rows.size() && row < 25; ++row) {
    const std::string &text = screen_rows[row];
    for (size_t col = 0; col < text.size() && col < 80; ++col)
      vga[(row * 80 + col) * 2] = static_cast<uint8_t>(text[col]);
  }
  vga[kCursorAddress - kVgaBase] = static_cast<uint8_t>(cursor);
  vga[kCursorAddress - kVgaBase + 1] = static_cast<uint8_t>(cursor >> 8);
}

MemoryMap::~MemoryMap() { GiveBackNvramStore(nvram_, written_begin_, written_end_); }

void MemoryMap::NoteNvramWrite(uint32_t offset, uint32_t count) {
  if (offset >= kNvramSize || count == 0) return;
  if (count > kNvramSize - offset) count = kNvramSize - offset;
  if (offset < written_begin_) written_begin_ = offset;
  if (offset + count > written_end_) written_end_ = offset + count;
}

uint32_t MemoryMap::NvramAddress() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nvram_)); }

std::vector<uint8_t> MemoryMap::NvramBytes(uint32_t offset, uint32_t count) const {
  if (offset >= kNvramSize) return {};
  if (count > kNvramSize - offset) count = kNvramSize - offset;
  return std::vector<uint8_t>(nvram_ + offset, nvram_ + offset + count);
}

void MemoryMap::WriteNvram(uint32_t offset, const std::vector<uint8_t> &bytes) {
  WriteNvram(offset, bytes.data(), bytes.size());
}

void MemoryMap::WriteNvram(uint32_t offset, const uint8_t *bytes, size_t count) {
  if (offset > kNvramSize || count > kNvramSize - offset) throw std::out_of_range("NVRAM write beyond the store");
  if (count != 0) std::memcpy(NvramForWrite(offset, static_cast<uint32_t>(count)), bytes, count);
}

MemoryMap::VgaView MemoryMap::Vga() const {
  const uint8_t *vga = VgaWindow();
  uint16_t cursor = static_cast<uint16_t>(vga[kCursorAddress - kVgaBase] | vga[kCursorAddress - kVgaBase + 1] << 8);
  return {vga, cursor};
}

std::string MemoryMap::ScreenRow(int row) const {
  std::string text(80, ' ');
  if (row < 0 || row >= 25) return text;
  const uint8_t *vga = VgaWindow();
  for (int col = 0; col < 80; ++col) {
    uint8_t c = vga[(row * 80 + col) * 2];
    text[col] = c == 0 ? ' ' : static_cast<char>(c);
  }
  return text;
}

}  // namespace sim
