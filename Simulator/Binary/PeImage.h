// An IA32 PE32 PEIM read from its file: checked, then laid out at an address of the caller's choosing with
// its base relocations applied, as a PEI Foundation loads a PEIM before it calls the entry point.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BINARY_PE_IMAGE_H_
#define SIMULATOR_BINARY_PE_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct PeSection {
  std::string name;
  uint32_t rva;
  uint32_t size;  // in memory
  bool executable;
};

class PeImage {
 public:
  // Reads and checks the file; false with one line in *error for anything that is not a whole IA32
  // PE32 image with a usable entry point.
  bool Read(const std::string &path, std::string *error);
  bool Parse(const std::vector<uint8_t> &file, std::string *error);

  uint32_t SizeOfImage() const { return size_of_image_; }
  uint32_t EntryRva() const { return entry_rva_; }
  const std::vector<PeSection> &Sections() const { return sections_; }
  // Writes the image as loaded at `base` (SizeOfImage bytes at `memory`, which will sit at `base`).
  void Load(uint8_t *memory, uint32_t base) const;

 private:
  std::vector<uint8_t> file_;
  uint32_t size_of_image_ = 0;
  uint32_t entry_rva_ = 0;
  uint32_t image_base_ = 0;
  uint32_t headers_size_ = 0;
  uint32_t reloc_rva_ = 0;
  uint32_t reloc_size_ = 0;
  struct Raw {
    uint32_t rva, virtual_size, file_offset, file_size;
  };
  std::vector<Raw> raw_;
  std::vector<PeSection> sections_;
};

}  // namespace sim

#endif
