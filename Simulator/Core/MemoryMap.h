// The machine's memory that firmware reaches with plain loads and stores: the NVRAM store (also the
// NVRAM device's window) and the VGA text window at its real address, with the cursor word kept in it.
// The VGA window is process-wide, hence one machine at a time per thread.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_MEMORY_MAP_H_
#define SIMULATOR_CORE_MEMORY_MAP_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

constexpr uint32_t kNvramSize = 0xC0000;
constexpr uint32_t kVgaBase = 0xB8000;
constexpr uint32_t kVgaWindowSize = 0x8000;
constexpr uint32_t kVgaPageBytes = 80 * 25 * 2;
constexpr uint32_t kCursorAddress = 0xBFFD2;

class MemoryMap {
 public:
  // A zeroed store; the VGA page blank (light grey) but for screen_rows, and the cursor word set.
  MemoryMap(uint16_t cursor, const std::vector<std::string> &screen_rows);
  ~MemoryMap();
  MemoryMap(const MemoryMap &) = delete;
  MemoryMap &operator=(const MemoryMap &) = delete;

  // Writes through this pointer may land anywhere, so the whole store is cleared for the next machine;
  // a writer that knows its range takes NvramForWrite, a device that reports its writes NvramForDevice.
  uint8_t *Nvram() {
    NoteNvramWrite(0, kNvramSize);
    return nvram_;
  }
  const uint8_t *Nvram() const { return nvram_; }
  uint8_t *NvramForWrite(uint32_t offset, uint32_t count) {
    NoteNvramWrite(offset, count);
    return nvram_ + offset;
  }
  uint8_t *NvramForDevice() { return nvram_; }
  // Bytes of the store written other than through the pointers above (an MMIO store, a device's window).
  void NoteNvramWrite(uint32_t offset, uint32_t count);
  // One past the last byte anything may have written (0 for none): every byte from here on is still zero.
  uint32_t NvramWrittenEnd() const { return written_end_; }
  uint32_t NvramAddress() const;  // where the store lives in the process, for a memory window
  std::vector<uint8_t> NvramBytes(uint32_t offset, uint32_t count) const;  // cut at the store's end
  void WriteNvram(uint32_t offset, const std::vector<uint8_t> &bytes);     // throws past the end
  void WriteNvram(uint32_t offset, const uint8_t *bytes, size_t count);    // likewise

  struct VgaView {
    const uint8_t *page;  // 4000 bytes: character, attribute per cell
    uint16_t cursor;      // the word at 0xBFFD2
  };
  VgaView Vga() const;
  std::string ScreenRow(int row) const;  // 80 characters, NUL shown as a blank

 private:
  uint8_t *nvram_;
  // The part of the store that may have been written: the next machine gets it back zeroed.
  uint32_t written_begin_ = kNvramSize;
  uint32_t written_end_ = 0;
};

}  // namespace sim

#endif
