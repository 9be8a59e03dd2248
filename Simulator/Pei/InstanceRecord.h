// An interface handed to a PEIM, kept in a record with a signature and its owner, so a member called with
// This (or a service called with the services pointer) finds its owner as EDK II's CR() does: no global.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_PEI_INSTANCE_RECORD_H_
#define SIMULATOR_PEI_INSTANCE_RECORD_H_

#include <cstddef>
#include <cstdint>

namespace sim {

constexpr uint32_t RecordSignature(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

template <class Interface, class Owner, uint32_t Signature>
struct InstanceRecord {
  uint32_t signature = Signature;
  Interface interface {};
  Owner *owner = nullptr;

  // The owner of the record that holds this interface; null for null or a record of another kind.
  static Owner *FromInterface(const Interface *This) {
    if (This == nullptr) return nullptr;
    const auto *record = reinterpret_cast<const InstanceRecord *>(reinterpret_cast<uintptr_t>(This) -
                                                                  offsetof(InstanceRecord, interface));
    return record->signature == Signature ? record->owner : nullptr;
  }
};

}  // namespace sim

#endif
