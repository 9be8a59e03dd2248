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

std::string HexBytes(const uint8_t *bytes, size_t count) {
  std::string text;
  text.reserve(count * 3);
  char pair[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof(pair), i == 0 ? "%02X" : " %02X", bytes[i]);
    text += pair;
  }
  return text;
}

std::string HexBytes(const std::vector<uint8_t> &bytes) { return HexBytes(bytes.data(), bytes.size()); }

bool GuidEqual(const EFI_GUID &a, const EFI_GUID &b) { return std::memcmp(&a, &b, sizeof(EFI_GUID)) == 0; }

std::string SendResultName(const SendRecord &send) {
  switch (send.outcome.kind) {
    case Outcome::dead_loop: return "dead loop";
    case Outcome::hung: return "hung";
    case Outcome::completed: break;
  }
  return StatusName(send.status);
}

}  // namespace sim
