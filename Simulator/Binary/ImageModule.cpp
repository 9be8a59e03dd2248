// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "ImageModule.h"

#include <sys/mman.h>

#include "GuestCpu.h"
#include "Instructions.h"

namespace sim {

std::unique_ptr<ImageModule> ImageModule::Open(const std::string &path, std::string *error) {
  std::unique_ptr<ImageModule> module(new ImageModule());
  if (!module->image_.Read(path, error)) return nullptr;
  module->cpu_ = GuestCpu::ForThisThread(error);
  if (module->cpu_ == nullptr) return nullptr;
  // Rounded up to whole 4 KiB pages: a size of 0x1234 maps 0x2000 bytes.
  module->mapped_size_ = (module->image_.SizeOfImage() + 0xFFFu) & ~0xFFFu;
  // Mapped without PROT_EXEC, because the emulated CPU runs these bytes and the host CPU does not.
  // The address has to fit in 32 bits, as Base() keeps no more.
  void *memory = ::mmap(nullptr, module->mapped_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    *error = "no memory for the image";
    return nullptr;
  }
  module->memory_ = static_cast<uint8_t *>(memory);
  module->image_.Load(module->memory_, module->Base());
  // Searched after Load, so the sites carry the addresses at which the relocated code runs.
  std::vector<PrimitiveSite> sites;
  for (const PeSection &s : module->image_.Sections()) {
    if (s.executable && !FindPrimitives(module->memory_ + s.rva, s.size, module->Base() + s.rva, &sites)) {
      *error = "the disassembler does not start";
      return nullptr;
    }
  }
  if (!module->cpu_->AddImage(module->memory_, module->mapped_size_, sites, error)) return nullptr;
  return module;
}

ImageModule::~ImageModule() {
  if (memory_ == nullptr) return;
  // The engine lets go of the range before it is unmapped. A failed Open also gets here once
  // memory_ is set, so RemoveImage has to accept an image that AddImage never took.
  if (cpu_ != nullptr) cpu_->RemoveImage(memory_, mapped_size_);
  ::munmap(memory_, mapped_size_);
}

uint32_t ImageModule::Base() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory_)); }

EFI_STATUS ImageModule::Entry(EFI_PEI_FILE_HANDLE file, CONST EFI_PEI_SERVICES **services) {
  // Every boot starts from the image as built, as a boot from flash does.
  image_.Load(memory_, Base());
  return static_cast<EFI_STATUS>(
      cpu_->Call(Base() + image_.EntryRva(), {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file)),
                                              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(services))}));
}

EFI_STATUS ImageModule::CricSend(const LOG_KEL_PPI *ppi, UINT16 type, UINT16 length, const VOID *data) {
  // The member is taken as a guest address and goes through Call; called directly, it would run on
  // the host CPU in memory that is not executable there.
  const auto member = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ppi->CricSend));
  return static_cast<EFI_STATUS>(
      cpu_->Call(member, {type, length, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data))}));
}

}  // namespace sim
