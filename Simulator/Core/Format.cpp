// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstdio>
#include <cstring>

#include <LogKel/StatusSymbols.h>

#include "Format.h"

namespace sim {

std::string StatusName(EFI_STATUS status) {
  if (const char *symbol = EfiStatusSymbol(status)) return symbol;
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(status));
  return text;
}

bool ParseStatusName(const std::string &name, EFI_STATUS *status) {
  return EfiStatusFromSymbol(name.c_str(), status) != FALSE;
}

std::string GuidText(const EFI_GUID &g) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

// By table, not snprintf: a report spells out the whole CRIC region and every status code's data, and a
// formatted call per byte took half of a short run's instructions.
std::string HexBytes(const uint8_t *bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(count == 0 ? 0 : count * 3 - 1, ' ');
  for (size_t i = 0; i < count; ++i) {
    text[i * 3] = kDigits[bytes[i] >> 4];
    text[i * 3 + 1] = kDigits[bytes[i] & 0xF];
  }
  return text;
}

std::string HexBytes(const std::vector<uint8_t> &bytes) { return HexBytes(bytes.data(), bytes.size()); }

// Two loads a side rather than a call to memcmp: the PEI Foundation compares GUIDs on every service call, and
// a sanitizer or fuzzer build hooks each memcmp call.
bool GuidEqual(const EFI_GUID &a, const EFI_GUID &b) {
  uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, &a, 8);
  std::memcpy(&a1, reinterpret_cast<const uint8_t *>(&a) + 8, 8);
  std::memcpy(&b0, &b, 8);
  std::memcpy(&b1, reinterpret_cast<const uint8_t *>(&b) + 8, 8);
  return a0 == b0 && a1 == b1;
}

std::string SendResultName(const SendRecord &send) {
  switch (send.outcome.kind) {
    case Outcome::dead_loop: return "dead loop";
    case Outcome::hung: return "hung";
    case Outcome::fault: return "fault";
    case Outcome::completed: break;
  }
  return StatusName(send.status);
}

}  // namespace sim
