// The simulator's status code decoder with any record bytes, type and value: it must answer or decline,
// never read outside the record it was given (a heap block of exactly its size) nor crash on the
// pointers in a message's argument area.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstdint>
#include <cstring>
#include <memory>

#include <fuzzer/FuzzedDataProvider.h>

#include <Pi/PiStatusCode.h>

#include "Simulator/Diagnostics/StatusCodeDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Mostly the two codes the decoder knows, so the input's bytes reach the record parsers.
  uint32_t type = EFI_DEBUG_CODE;
  uint32_t value = EFI_SOFTWARE_DXE_BS_DRIVER | EFI_DC_UNSPECIFIED;
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: break;
    case 1:
      type = EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED;
      value = EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_EC_ILLEGAL_SOFTWARE_STATE;
      break;
    case 2:
      type = in.ConsumeIntegral<uint32_t>();
      value = in.ConsumeIntegral<uint32_t>();
      break;
    default: break;
  }
  const bool null_data = in.ConsumeProbability<float>() < 0.02f;
  std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
  std::unique_ptr<uint8_t[]> record(new uint8_t[bytes.size()]);
  if (!bytes.empty()) std::memcpy(record.get(), bytes.data(), bytes.size());
  const uint8_t *p = null_data ? nullptr : record.get();
  auto message = sim::DecodeDebugMessage(type, value, p, bytes.size());
  auto assertion = sim::DecodeAssertion(type, value, p, bytes.size());
  if (message) (void)message->text.size();
  if (assertion) (void)assertion->file.size();
  return 0;
}
