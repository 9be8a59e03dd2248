// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "StatusCodeDecoder.h"

#include <link.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "../Core/Machine.h"
#include "Kit/DebugExpander.h"

namespace sim {

namespace {

constexpr std::size_t kMaxStringRead = 1024;
constexpr std::size_t kMaxMessageText = 8192;

// The readable segments of the program itself, which stay mapped for the life of the process: the
// strings a message points to are almost always the module's own, and they need no system call.
struct ImageRange {
  std::uintptr_t begin;
  std::uintptr_t end;
  bool writable;
};

const std::vector<ImageRange> &ProgramImage() {
  static const std::vector<ImageRange> ranges = [] {
    std::vector<ImageRange> found;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
          auto *out = static_cast<std::vector<ImageRange> *>(data);
          for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr) &ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD || (ph.p_flags & PF_R) == 0) continue;
            const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
            out->push_back({begin, begin + ph.p_memsz, (ph.p_flags & PF_W) != 0});
          }
          return 1;  // the program comes first; shared objects may come and go
        },
        &found);
    return found;
  }();
  return ranges;
}

// A read of whole pieces may run past a string into the sanitizer's red zone behind it: readable
// memory all the same, so the copy goes byte by byte and unchecked (volatile: not turned into memcpy).
__attribute__((no_sanitize("address"))) void CopyFromImage(void *out, std::uintptr_t address, std::size_t size) {
  const volatile std::uint8_t *from = reinterpret_cast<const volatile std::uint8_t *>(address);
  auto *to = static_cast<std::uint8_t *>(out);
  for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
}

// Copies from this process's memory without faulting: false where the range is not readable.
bool ReadMemory(std::uintptr_t address, void *out, std::size_t size) {
  if (address == 0) return false;
  for (const ImageRange &r : ProgramImage()) {
    if (address >= r.begin && address < r.end && size <= r.end - address) {
      CopyFromImage(out, address, size);
      return true;
    }
  }
  iovec local{out, size};
  iovec remote{reinterpret_cast<void *>(address), size};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// A NUL-terminated string of CharType at address, read in pieces that never cross a page, so a
// string that ends just before unreadable memory still reads.
template <typename CharType>
bool ReadString(std::uintptr_t address, std::vector<CharType> *out) {
  constexpr std::uintptr_t kPage = 4096;
  out->clear();
  std::uintptr_t at = address;
  while (out->size() < kMaxStringRead) {
    CharType piece[64];
    std::size_t count = std::min<std::size_t>(64, (kPage - at % kPage) / sizeof(CharType));
    if (count == 0) count = 1;  // a character that straddles two pages
    if (!ReadMemory(at, piece, count * sizeof(CharType))) return false;
    // A piece at a time: a character at a time cost more than the rest of the expansion.
    const CharType *end = std::find(piece, piece + count, CharType{0});
    out->insert(out->end(), static_cast<const CharType *>(piece), end);
    if (end != piece + count) {
      out->push_back(0);
      return true;
    }
    at += count * sizeof(CharType);
  }
  out->push_back(0);  // an unterminated string is cut
  return true;
}

// What the expansion's pointers read: a private copy of the bytes, taken where the process can read
// them. PrintLib prints each directive right after its pointer is resolved, so one copy of each kind is
// enough.
struct PointerCopies {
  std::vector<char> ascii;
  std::vector<CHAR16> wide;
  EFI_GUID guid{};
};

UINTN EFIAPI ResolvePointer(VOID *context, CHAR8 conversion, UINTN pointer) {
  auto *copies = static_cast<PointerCopies *>(context);
  bool readable = false;
  std::uintptr_t target = 0;
  if (conversion == 'a') {
    readable = ReadString(pointer, &copies->ascii);
    target = reinterpret_cast<std::uintptr_t>(copies->ascii.data());
  } else if (conversion == 'g') {
    readable = ReadMemory(pointer, &copies->guid, sizeof(copies->guid));
    target = reinterpret_cast<std::uintptr_t>(&copies->guid);
  } else {
    readable = ReadString(pointer, &copies->wide);
    target = reinterpret_cast<std::uintptr_t>(copies->wide.data());
  }
  return readable ? static_cast<UINTN>(target) : 0;
}

// The end of the program's read-only segment that holds size bytes at address, or 0: those segments
// read the same for the life of the process.
std::uintptr_t ConstantImageEnd(std::uintptr_t address, std::size_t size) {
  for (const ImageRange &r : ProgramImage()) {
    if (!r.writable && address >= r.begin && address < r.end && size <= r.end - address) return r.end;
  }
  return 0;
}

// A string of CharType at address, its NUL included, within one read-only segment (or its first
// kMaxStringRead characters, where a longer one is cut): read where it lies, never copied, and unchecked
// as CopyFromImage reads (a pointer from the record may run on into a red zone).
template <typename CharType>
__attribute__((no_sanitize("address"))) bool ConstantString(std::uintptr_t address) {
  const std::uintptr_t end = address == 0 ? 0 : ConstantImageEnd(address, sizeof(CharType));
  if (end == 0) return false;
  const std::size_t room = std::min<std::size_t>((end - address) / sizeof(CharType), kMaxStringRead);
  const volatile CharType *text = reinterpret_cast<const volatile CharType *>(address);
  for (std::size_t i = 0; i < room; ++i) {
    if (text[i] == 0) return true;
  }
  return room == kMaxStringRead;
}

// The decision's resolver: a pointer into constant memory is followed where it points, any other one
// decides that the message is expanded now.
UINTN EFIAPI ResolveConstant(VOID *context, CHAR8 conversion, UINTN pointer) {
  const bool constant = conversion == 'a'   ? ConstantString<char>(pointer)
                        : conversion == 'g' ? ConstantImageEnd(pointer, sizeof(EFI_GUID)) != 0
                                            : ConstantString<CHAR16>(pointer);
  if (!constant) *static_cast<bool *>(context) = false;
  return constant ? pointer : 0;
}

std::string Expand(const kit::DebugMessage &message) {
  PointerCopies copies;
  const kit::DebugPointerResolver resolver{ResolvePointer, &copies};
  // Reused: zeroing 8 KB for every message cost more than most expansions.
  static thread_local char text[kMaxMessageText + 1];
  const UINTN length = kit::ExpandDebugMessage(message, text, sizeof(text), &resolver);
  return std::string(text, length);
}

// Whether every pointer the expansion would follow points into memory that never changes, so that
// expanding later gives the same text (it may say no where the expansion would have stopped before).
// The walk prints nothing and copies nothing: it only tests the pointers where they lie.
bool ExpandsTheSameLater(const kit::DebugMessage &message) {
  bool constant = true;
  const kit::DebugPointerResolver resolver{ResolveConstant, &constant};
  kit::ExpandDebugMessage(message, nullptr, 0, &resolver);
  return constant;
}

std::optional<kit::DebugMessage> DebugRecord(std::uint32_t type, const std::uint8_t *data, std::size_t size) {
  kit::DebugMessage message;
  if (!kit::ExtractDebugMessage(type, data, size, &message)) return std::nullopt;
  return message;
}

std::string DebugMessageText(const StatusCodeRecord &record) {
  auto message = DecodeDebugMessage(record);
  return message ? std::move(message->text) : std::string();
}

}  // namespace

std::string ExpandDebugMessage(const std::string &format, const std::uint8_t *arguments, std::size_t argument_size) {
  const kit::DebugMessage message{0, arguments, static_cast<UINT32>(argument_size), format.data(),
                                  static_cast<UINT32>(format.size())};
  return Expand(message);
}

std::optional<DecodedDebugMessage> DecodeDebugMessage(std::uint32_t type, std::uint32_t /*value*/,
                                                      const std::uint8_t *data, std::size_t size) {
  const auto record = DebugRecord(type, data, size);
  if (!record) return std::nullopt;
  return DecodedDebugMessage{record->ErrorLevel, std::string(record->Format, record->FormatSize), Expand(*record)};
}

std::optional<DecodedAssertion> DecodeAssertion(std::uint32_t type, std::uint32_t value, const std::uint8_t *data,
                                                std::size_t size) {
  kit::DebugAssertion assertion;
  if (!kit::ExtractDebugAssertion(type, value, data, size, &assertion)) return std::nullopt;
  return DecodedAssertion{std::string(assertion.File, assertion.FileSize), assertion.Line,
                          std::string(assertion.Expression, assertion.ExpressionSize)};
}

std::optional<DecodedDebugMessage> DecodeDebugMessage(const StatusCodeRecord &record) {
  return DecodeDebugMessage(record.type, record.value, record.data.data(), record.data.size());
}

std::optional<DecodedAssertion> DecodeAssertion(const StatusCodeRecord &record) {
  return DecodeAssertion(record.type, record.value, record.data.data(), record.data.size());
}

namespace {

// What the listener made of the last few status codes, kept with their bytes: a loop of the module's
// reports the same records many times (a character written off the screen reports a message and an
// assertion for each one), and the same bytes decode the same way. A message whose pointers lead
// outside constant memory is expanded again each time: what they point to may have changed.
class RecentRecords {
 public:
  enum Kind { none, later, now, assertion };
  struct Decoded {
    Kind kind = none;
    std::uint32_t level = 0;          // a message's
    kit::DebugAssertion assert_at{};  // an assertion's, pointing into the kept bytes
  };

  // The record decoded: from what was kept when its bytes equal those of a recent one.
  const Decoded &Decode(const StatusCodeRecord &record) {
    for (const Entry &e : entries_) {
      if (e.Same(record)) return e.decoded;
    }
    Entry &e = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    e.Keep(record);
    return e.decoded;
  }

 private:
  struct Entry {
    bool valid = false;
    std::uint32_t type = 0;
    std::uint32_t value = 0;
    std::size_t size = 0;
    std::uint8_t bytes[512];
    Decoded decoded;

    bool Same(const StatusCodeRecord &record) const {
      return valid && record.type == type && record.value == value && record.data.size() == size &&
             SameBytes(record.data.data(), bytes, size);
    }
    // Compared here, not by memcmp: the sanitizer's memcmp checks both ranges and hands the bytes to the
    // fuzzer, twice for every character written off the screen. Both are the listener's own (the kept
    // record's buffer and this entry's copy), so the loads go unchecked.
    __attribute__((no_sanitize("address"))) static bool SameBytes(const std::uint8_t *a, const std::uint8_t *b,
                                                                  std::size_t size) {
      std::size_t i = 0;
      for (; i + 8 <= size; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
      }
      for (; i < size; ++i)
        if (a[i] != b[i]) return false;
      return true;
    }
    void Keep(const StatusCodeRecord &record) {
      valid = record.data.size() <= sizeof(bytes);
      type = record.type;
      value = record.value;
      size = valid ? record.data.size() : 0;
      if (size != 0) std::memcpy(bytes, record.data.data(), size);  // an empty record's data may be NULL
      // Decoded from the kept copy, so that an assertion's strings point at bytes that stay.
      const std::uint8_t *data = valid ? bytes : record.data.data();
      decoded = {};
      if (const auto message = DebugRecord(record.type, data, record.data.size())) {
        decoded.kind = ExpandsTheSameLater(*message) ? later : now;
        decoded.level = message->ErrorLevel;
      } else if (kit::ExtractDebugAssertion(record.type, record.value, data, record.data.size(), &decoded.assert_at)) {
        decoded.kind = valid ? assertion : none;  // too long to keep: decoded in full each time
      }
    }
  };
  static constexpr unsigned kEntries = 4;
  Entry entries_[kEntries];
  unsigned next_ = 0;
};

}  // namespace

void AttachStatusCodeDecoder(Machine &machine) {
  Machine *m = &machine;
  auto recent = std::make_shared<RecentRecords>();
  machine.Recorder().AddStatusCodeListener([m, recent](const StatusCodeRecord &record) {
    const RecentRecords::Decoded &decoded = recent->Decode(record);
    Recorder &recorder = m->Recorder();
    switch (decoded.kind) {
      // Most runs never read the debug log: a message whose expansion reads only the kept record and
      // constant memory is expanded when it is read, the others now, while what they point to is there.
      case RecentRecords::later: recorder.RecordDebugMessageLater(decoded.level, &DebugMessageText); return;
      case RecentRecords::now:
        if (const auto message = DebugRecord(record.type, record.data.data(), record.data.size())) {
          recorder.RecordDebugMessage(message->ErrorLevel, Expand(*message));
        }
        return;
      case RecentRecords::assertion: {
        const kit::DebugAssertion &a = decoded.assert_at;
        recorder.RecordAssertionCopy(std::string_view(a.File, a.FileSize), a.Line,
                                     std::string_view(a.Expression, a.ExpressionSize));
        return;
      }
      case RecentRecords::none:
        if (auto assertion = DecodeAssertion(record)) {
          recorder.RecordAssertion(std::move(assertion->file), assertion->line, std::move(assertion->expression));
        }
        return;
    }
  });
}

}  // namespace sim
