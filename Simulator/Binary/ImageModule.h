// A built IA32 PEIM (ours from CMake, EDK II's, or a platform team's build) as the module a machine runs:
// loaded and relocated once at a host address, and run on this thread's emulated CPU.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BINARY_IMAGE_MODULE_H_
#define SIMULATOR_BINARY_IMAGE_MODULE_H_

#include <memory>
#include <string>

#include "PeImage.h"
#include "Simulator/Core/ModuleCode.h"

namespace sim {

class GuestCpu;

class ImageModule final : public ModuleCode {
 public:
  // Null with one line in *error when the file is not an IA32 PE32 PEIM with a usable entry point, or
  // the emulator cannot run it.
  static std::unique_ptr<ImageModule> Open(const std::string &path, std::string *error);
  ~ImageModule() override;
  ImageModule(const ImageModule &) = delete;
  ImageModule &operator=(const ImageModule &) = delete;

  EFI_STATUS Entry(EFI_PEI_FILE_HANDLE file, CONST EFI_PEI_SERVICES **services) override;
  EFI_STATUS CricSend(const LOG_KEL_PPI *ppi, UINT16 type, UINT16 length, const VOID *data) override;

  uint32_t Base() const;  // where the image runs
  uint32_t Size() const { return image_.SizeOfImage(); }

 private:
  ImageModule() = default;
  PeImage image_;
  GuestCpu *cpu_ = nullptr;
  uint8_t *memory_ = nullptr;
  uint32_t mapped_size_ = 0;
};

}  // namespace sim

#endif
