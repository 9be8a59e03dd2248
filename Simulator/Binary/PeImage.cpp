// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PeImage.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sim {
namespace {

constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kPe32Magic = 0x010B;
constexpr uint16_t kSubsystemEfiApplication = 10;
constexpr uint16_t kSubsystemEfiRuntimeDriver = 12;
constexpr uint32_t kScnMemExecute = 0x20000000;
constexpr uint16_t kRelAbsolute = 0;
constexpr uint16_t kRelHighLow = 3;
constexpr uint32_t kMaxImage = 16u << 20;  // far beyond any PEIM; keeps a bad header from asking for more

uint16_t U16(const std::vector<uint8_t> &f, size_t at) { return static_cast<uint16_t>(f[at] | f[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t> &f, size_t at) {
  return U16(f, at) | static_cast<uint32_t>(U16(f, at + 2)) << 16;
}

}  // namespace

bool PeImage::Read(const std::string &path, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read: " + std::string(std::strerror(errno));
    return false;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot read";
    return false;
  }
  return Parse(file, error);
}

bool PeImage::Parse(const std::vector<uint8_t> &file, std::string *error) {
  auto fail = [&](const char *why) {
    *error = why;
    return false;
  };
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return fail("not a PE32 image (no MZ header)");
  const uint32_t pe = U32(file, 0x3C);
  if (pe > file.size() || file.size() - pe < 24 + 96 || std::memcmp(&file[pe], "PE\0\0", 4) != 0) {
    return fail("not a PE32 image (no PE signature)");
  }
  if (U16(file, pe + 4) != kMachineI386) return fail("not an IA32 image (machine is not i386)");
  const uint16_t sections = U16(file, pe + 6);
  const uint16_t optional_size = U16(file, pe + 20);
  const size_t opt = pe + 24;
  if (optional_size < 96 || U16(file, opt) != kPe32Magic) return fail("not a PE32 image (no PE32 optional header)");
  const size_t table = opt + optional_size;
  if (table > file.size() || (file.size() - table) / 40 < sections) return fail("section table cut short");
  const uint16_t subsystem = U16(file, opt + 68);
  if (subsystem < kSubsystemEfiApplication || subsystem > kSubsystemEfiRuntimeDriver) {
    return fail("not an EFI image (its subsystem is not an EFI one)");
  }
  entry_rva_ = U32(file, opt + 16);
  image_base_ = U32(file, opt + 28);
  size_of_image_ = U32(file, opt + 56);
  headers_size_ = U32(file, opt + 60);
  const uint32_t directories = U32(file, opt + 92);
  if (directories > 5 && optional_size >= 96 + 6 * 8) {
    reloc_rva_ = U32(file, opt + 96 + 5 * 8);
    reloc_size_ = U32(file, opt + 96 + 5 * 8 + 4);
  }
  if (size_of_image_ == 0 || size_of_image_ > kMaxImage) return fail("image size out of range");
  if (headers_size_ > size_of_image_ || headers_size_ > file.size()) return fail("headers larger than the image");
  raw_.clear();
  sections_.clear();
  for (uint16_t i = 0; i < sections; ++i) {
    const size_t s = table + 40u * i;
    Raw r{U32(file, s + 12), U32(file, s + 8), U32(file, s + 20), U32(file, s + 16)};
    if (r.virtual_size == 0) r.virtual_size = r.file_size;
    if (r.rva > size_of_image_ || size_of_image_ - r.rva < r.virtual_size)
      return fail("a section lies outside the image");
    if (r.file_size > r.virtual_size) r.file_size = r.virtual_size;
    if (r.file_offset > file.size() || file.size() - r.file_offset < r.file_size) return fail("image file cut short");
    char name[9] = {};
    std::memcpy(name, &file[s], 8);
    raw_.push_back(r);
    sections_.push_back({name, r.rva, r.virtual_size, (U32(file, s + 36) & kScnMemExecute) != 0});
  }
  bool entry_in_code = false;
  for (const PeSection &s : sections_)
    entry_in_code |= s.executable && entry_rva_ >= s.rva && entry_rva_ - s.rva < s.size;
  if (!entry_in_code) return fail("the entry point is not in an executable section");
  if (reloc_size_ != 0 && (reloc_rva_ > size_of_image_ || size_of_image_ - reloc_rva_ < reloc_size_)) {
    return fail("relocations lie outside the image");
  }
  file_ = file;
  // Every relocation block must be whole and every fixup inside the image, or Load could write past it.
  std::vector<uint8_t> probe(size_of_image_);
  Load(probe.data(), image_base_);
  for (uint32_t at = 0; at + 8 <= reloc_size_;) {
    const uint32_t page = U32(probe, reloc_rva_ + at);
    const uint32_t block = U32(probe, reloc_rva_ + at + 4);
    if (block < 8 || block > reloc_size_ - at) return fail("a relocation block is cut short");
    for (uint32_t e = 8; e + 2 <= block; e += 2) {
      const uint16_t entry = U16(probe, reloc_rva_ + at + e);
      const uint16_t type = entry >> 12;
      if (type == kRelAbsolute) continue;
      if (type != kRelHighLow) return fail("a relocation of a type IA32 does not use");
      const uint32_t target = page + (entry & 0xFFF);
      if (target > size_of_image_ - 4) return fail("a relocation points outside the image");
    }
    at += block;
  }
  return true;
}

void PeImage::Load(uint8_t *memory, uint32_t base) const {
  std::memset(memory, 0, size_of_image_);
  std::memcpy(memory, file_.data(), headers_size_);
  for (const Raw &r : raw_) std::memcpy(memory + r.rva, file_.data() + r.file_offset, r.file_size);
  const uint32_t delta = base - image_base_;
  for (uint32_t at = 0; at + 8 <= reloc_size_;) {
    uint32_t page, block;
    std::memcpy(&page, memory + reloc_rva_ + at, 4);
    std::memcpy(&block, memory + reloc_rva_ + at + 4, 4);
    if (block < 8 || block > reloc_size_ - at) break;  // Parse refused such an image
    for (uint32_t e = 8; e + 2 <= block; e += 2) {
      uint16_t entry;
      std::memcpy(&entry, memory + reloc_rva_ + at + e, 2);
      if (entry >> 12 != kRelHighLow) continue;
      const uint32_t target = page + (entry & 0xFFF);
      if (target > size_of_image_ - 4) continue;
      uint32_t value;
      std::memcpy(&value, memory + target, 4);
      value += delta;
      std::memcpy(memory + target, &value, 4);
    }
    at += block;
  }
}

}  // namespace sim
