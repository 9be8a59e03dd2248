// Turns the debug library's status code records back into what a firmware serial log shows: debug
// messages expanded from their packed arguments, and assertions as file, line and expression. Safe on
// any record bytes; pointers in the arguments are followed only where the process can read them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "../Core/Records.h"

namespace sim {

class Machine;

struct DecodedDebugMessage {
  std::uint32_t level;
  std::string format;
  std::string text;
};

struct DecodedAssertion {
  std::string file;
  std::uint32_t line;
  std::string expression;
};

// data is the status code's extended data as reported: the EFI_STATUS_CODE_DATA header, then the record.
std::optional<DecodedDebugMessage> DecodeDebugMessage(std::uint32_t type, std::uint32_t value, const std::uint8_t *data,
                                                      std::size_t size);
std::optional<DecodedAssertion> DecodeAssertion(std::uint32_t type, std::uint32_t value, const std::uint8_t *data,
                                                std::size_t size);
std::optional<DecodedDebugMessage> DecodeDebugMessage(const StatusCodeRecord &record);
std::optional<DecodedAssertion> DecodeAssertion(const StatusCodeRecord &record);

// Expands a format against a packed argument area (argument_size bytes), as the module packed it.
std::string ExpandDebugMessage(const std::string &format, const std::uint8_t *arguments, std::size_t argument_size);

// Listens on the machine's status codes and fills its debug log and assertion list.
void AttachStatusCodeDecoder(Machine &machine);

}  // namespace sim
