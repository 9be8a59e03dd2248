// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "StatusCodeDecoder.h"

#include <link.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include <Guid/StatusCodeDataTypeDebug.h>
#include <Guid/StatusCodeDataTypeId.h>
#include <Library/PrintLib.h>
#include <Pi/PiStatusCode.h>

#include "../Core/Machine.h"
#include "Platform/Kit/DebugRecords.h"

namespace sim {

namespace {

constexpr std::size_t kHeaderSize = sizeof(EFI_STATUS_CODE_DATA);
using kit::kAssertFileOffset;
using kit::kAssertLineOffset;
constexpr std::size_t kArgumentOffset = kit::kDebugArgumentOffset;
constexpr std::size_t kArgumentAreaSize = kit::kDebugArgumentAreaSize;
constexpr std::size_t kFormatOffset = kit::kDebugFormatOffset;
constexpr std::size_t kMaxStringRead = 1024;
constexpr std::size_t kMaxFieldText = 512;
constexpr std::size_t kMaxMessageText = 8192;
constexpr char kBadPointer[] = "<bad pointer>";

// The argument area is laid out like the IA32 stack the list came from, so PrintLib can walk it directly.
static_assert(std::is_same_v<VA_LIST, char *>, "IA32 va_list is a plain pointer into the arguments");

const EFI_GUID kDebugGuid = EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID;

std::uint32_t Le32(const std::uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The record behind the header, clipped to the bytes actually present.
struct Payload {
  const std::uint8_t *bytes = nullptr;
  std::size_t size = 0;
  EFI_GUID type{};
};

std::optional<Payload> SplitHeader(const std::uint8_t *data, std::size_t size) {
  if (data == nullptr || size < kHeaderSize) return std::nullopt;
  const std::size_t header = data[0] | data[1] << 8;
  const std::size_t body = data[2] | data[3] << 8;
  if (header < kHeaderSize || header > size) return std::nullopt;
  Payload p;
  std::memcpy(&p.type, data + 4, sizeof(p.type));
  p.bytes = data + header;
  p.size = std::min(body, size - header);
  return p;
}

std::string CString(const std::uint8_t *bytes, std::size_t size) {
  const void *nul = std::memchr(bytes, 0, size);
  return std::string(reinterpret_cast<const char *>(bytes),
                     nul ? static_cast<const std::uint8_t *>(nul) - bytes : size);
}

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

// Copies from this process's memory without faulting: false where the range is not readable. With
// constant_only, also false unless the range is in the program's read-only segments, whose bytes read
// the same for the life of the process.
bool ReadMemory(std::uintptr_t address, void *out, std::size_t size, bool constant_only = false) {
  if (address == 0) return false;
  for (const ImageRange &r : ProgramImage()) {
    if (address >= r.begin && address < r.end && size <= r.end - address && !(constant_only && r.writable)) {
      CopyFromImage(out, address, size);
      return true;
    }
  }
  if (constant_only) return false;
  iovec local{out, size};
  iovec remote{reinterpret_cast<void *>(address), size};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// A NUL-terminated string of CharType at address, read in pieces that never cross a page, so a
// string that ends just before unreadable memory still reads.
template <typename CharType>
bool ReadString(std::uintptr_t address, std::vector<CharType> *out, bool constant_only = false) {
  constexpr std::uintptr_t kPage = 4096;
  out->clear();
  std::uintptr_t at = address;
  while (out->size() < kMaxStringRead) {
    CharType piece[64];
    std::size_t count = std::min<std::size_t>(64, (kPage - at % kPage) / sizeof(CharType));
    if (count == 0) count = 1;  // a character that straddles two pages
    if (!ReadMemory(at, piece, count * sizeof(CharType), constant_only)) return false;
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

std::string FormatField(const std::string &directive, std::vector<std::uint8_t> arguments) {
  arguments.resize(arguments.size() + 16, 0);  // slack, should PrintLib ever take more than was packed
  char text[kMaxFieldText];
  AsciiVSPrint(text, sizeof(text), directive.c_str(), reinterpret_cast<VA_LIST>(arguments.data()));
  return text;
}

// With out, expands the format into *out. Without, only tells whether every pointer the expansion
// would follow points into memory that never changes, so that expanding later gives the same text (it
// may say no where the expansion would have stopped before that pointer).
bool Expand(std::string_view format, const std::uint8_t *arguments, std::size_t argument_size, std::string *out) {
  std::size_t used = 0;
  // Takes the next argument bytes, or reports that the area has run out.
  auto take = [&](std::size_t size, std::vector<std::uint8_t> *into) {
    if (used + size > argument_size) return false;
    if (out != nullptr) into->insert(into->end(), arguments + used, arguments + used + size);
    used += size;
    return true;
  };
  constexpr char kMissing[] = "<missing argument>";

  for (std::size_t i = 0; i < format.size() && (out == nullptr || out->size() < kMaxMessageText); ++i) {
    if (format[i] != '%') {
      if (out != nullptr) *out += format[i];
      continue;
    }
    const std::size_t start = i;
    std::vector<std::uint8_t> values;
    bool is_long = false;
    bool complete = true;
    for (++i;; ++i) {
      if (i >= format.size()) {
        complete = false;  // a directive cut off by the end prints nothing
        break;
      }
      const char c = format[i];
      if (kit::IsDebugFlagCharacter(c)) continue;
      if (kit::IsDebugLongCharacter(c)) {
        is_long = true;
        continue;
      }
      if (c == '*') {
        if (!take(kit::kDebugWidthArgumentSize, &values)) {
          if (out != nullptr) *out += kMissing;
          return true;
        }
        continue;
      }
      break;
    }
    if (!complete) break;

    const char conversion = format[i];
    const std::string_view directive = format.substr(start, i - start + 1);
    const std::size_t size = kit::DebugArgumentSize(conversion, is_long);
    if (conversion == '%') {
      if (out != nullptr) *out += FormatField(std::string(directive), values);
      continue;
    }
    if (size == 0 || conversion == 't') {
      // Not packed (or not printable here): show the directive as written.
      if (out != nullptr) *out += directive;
      continue;
    }
    const std::size_t value_at = values.size();
    const std::size_t argument_at = used;
    if (!take(size, &values)) {
      if (out != nullptr) *out += kMissing;
      return true;
    }

    // Pointer conversions get a private, readable copy of what they point at.
    std::vector<char> ascii;
    std::vector<CHAR16> wide;
    EFI_GUID guid;
    std::uintptr_t target = 0;
    if (conversion == 'a' || conversion == 's' || conversion == 'S' || conversion == 'g') {
      const std::uintptr_t pointer = Le32(arguments + argument_at);
      const bool constant_only = out == nullptr;
      bool readable = false;
      if (conversion == 'a') {
        readable = ReadString(pointer, &ascii, constant_only);
        target = reinterpret_cast<std::uintptr_t>(ascii.data());
      } else if (conversion == 'g') {
        readable = ReadMemory(pointer, &guid, sizeof(guid), constant_only);
        target = reinterpret_cast<std::uintptr_t>(&guid);
      } else {
        readable = ReadString(pointer, &wide, constant_only);
        target = reinterpret_cast<std::uintptr_t>(wide.data());
      }
      if (out == nullptr) {
        if (!readable) return false;
        continue;
      }
      if (!readable) {
        *out += kBadPointer;
        continue;
      }
      const auto address = static_cast<std::uint32_t>(target);
      std::memcpy(values.data() + value_at, &address, sizeof(address));
    }
    if (out != nullptr) *out += FormatField(std::string(directive), values);
  }
  if (out != nullptr && out->size() > kMaxMessageText) out->resize(kMaxMessageText);
  return true;
}

// The debug record behind a status code's header, or nullopt for any other status code.
std::optional<Payload> DebugPayload(std::uint32_t type, const std::uint8_t *data, std::size_t size) {
  if ((type & EFI_STATUS_CODE_TYPE_MASK) != EFI_DEBUG_CODE) return std::nullopt;
  const auto payload = SplitHeader(data, size);
  if (!payload || std::memcmp(&payload->type, &kDebugGuid, sizeof(EFI_GUID)) != 0 || payload->size < kFormatOffset) {
    return std::nullopt;
  }
  return payload;
}

std::string_view Format(const Payload &payload) {
  const std::uint8_t *format = payload.bytes + kFormatOffset;
  const std::size_t left = payload.size - kFormatOffset;
  const void *nul = std::memchr(format, 0, left);
  return {reinterpret_cast<const char *>(format), nul ? static_cast<const std::uint8_t *>(nul) - format : left};
}

std::string DebugMessageText(const StatusCodeRecord &record) {
  auto message = DecodeDebugMessage(record);
  return message ? std::move(message->text) : std::string();
}

}  // namespace

std::string ExpandDebugMessage(const std::string &format, const std::uint8_t *arguments, std::size_t argument_size) {
  std::string out;
  Expand(format, arguments, argument_size, &out);
  return out;
}

std::optional<DecodedDebugMessage> DecodeDebugMessage(std::uint32_t type, std::uint32_t /*value*/,
                                                      const std::uint8_t *data, std::size_t size) {
  const auto payload = DebugPayload(type, data, size);
  if (!payload) return std::nullopt;
  DecodedDebugMessage message;
  message.level = Le32(payload->bytes);
  message.format = std::string(Format(*payload));
  message.text = ExpandDebugMessage(message.format, payload->bytes + kArgumentOffset, kArgumentAreaSize);
  return message;
}

std::optional<DecodedAssertion> DecodeAssertion(std::uint32_t type, std::uint32_t value, const std::uint8_t *data,
                                                std::size_t size) {
  if ((type & EFI_STATUS_CODE_TYPE_MASK) != EFI_ERROR_CODE || value != kit::kAssertCodeValue) return std::nullopt;
  const auto payload = SplitHeader(data, size);
  if (!payload || payload->size < kAssertFileOffset) return std::nullopt;
  DecodedAssertion assertion;
  assertion.line = Le32(payload->bytes + kAssertLineOffset);
  const std::uint8_t *strings = payload->bytes + kAssertFileOffset;
  const std::size_t left = payload->size - kAssertFileOffset;
  assertion.file = CString(strings, left);
  const std::size_t after_file = std::min(left, assertion.file.size() + 1);
  assertion.expression = CString(strings + after_file, left - after_file);
  return assertion;
}

std::optional<DecodedDebugMessage> DecodeDebugMessage(const StatusCodeRecord &record) {
  return DecodeDebugMessage(record.type, record.value, record.data.data(), record.data.size());
}

std::optional<DecodedAssertion> DecodeAssertion(const StatusCodeRecord &record) {
  return DecodeAssertion(record.type, record.value, record.data.data(), record.data.size());
}

void AttachStatusCodeDecoder(Machine &machine) {
  Machine *m = &machine;
  machine.Recorder().AddStatusCodeListener([m](const StatusCodeRecord &record) {
    if (const auto payload = DebugPayload(record.type, record.data.data(), record.data.size())) {
      // Most runs never read the debug log: a message whose expansion reads only the kept record and
      // constant memory is expanded when it is read, the others now, while what they point to is there.
      const std::uint8_t *arguments = payload->bytes + kArgumentOffset;
      if (Expand(Format(*payload), arguments, kArgumentAreaSize, nullptr)) {
        m->Recorder().RecordDebugMessageLater(Le32(payload->bytes), &DebugMessageText);
      } else if (auto message = DecodeDebugMessage(record)) {
        m->Recorder().RecordDebugMessage(message->level, std::move(message->text));
      }
    } else if (auto assertion = DecodeAssertion(record)) {
      m->Recorder().RecordAssertion(std::move(assertion->file), assertion->line, std::move(assertion->expression));
    }
  });
}

}  // namespace sim
