// A PE32 loader as a PEI Foundation has one: copy headers and sections to the run address, zero the
// rest of the image, apply the HIGHLOW base relocations for the distance from the preferred base. It
// takes lld-link's image (32-byte alignment) and GenFw's (its own alignment, a debug directory in .data)
// alike: every section goes to its RVA, whatever its file offset, and nothing may land outside the image.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Boot.h"

namespace boot {
namespace {

template <typename T>
T Read(const UINT8 *p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

UINT32 LoadPe32(const UINT8 *File, UINT32 FileSize, UINT32 RunAddress, UINT32 *SizeOfImage) {
  if (FileSize < 0x40 || File[0] != 'M' || File[1] != 'Z') return 0;
  UINT32 pe = Read<UINT32>(File + 0x3C);
  if (pe + 0xF8 > FileSize || Read<UINT32>(File + pe) != 0x00004550 || Read<UINT16>(File + pe + 4) != 0x14C) return 0;
  UINT16 sections = Read<UINT16>(File + pe + 6);
  UINT16 optSize = Read<UINT16>(File + pe + 20);
  const UINT8 *opt = File + pe + 24;
  if (Read<UINT16>(opt) != 0x10B || optSize < 96 + 8 * 6 || Read<UINT32>(opt + 92) < 6) return 0;
  if (pe + 24 + optSize + 40u * sections > FileSize) return 0;
  UINT32 entry = Read<UINT32>(opt + 16);
  UINT32 imageBase = Read<UINT32>(opt + 28);
  UINT32 imageSize = Read<UINT32>(opt + 56);
  UINT32 headersSize = Read<UINT32>(opt + 60);
  UINT32 relocRva = Read<UINT32>(opt + 96 + 8 * 5);
  UINT32 relocSize = Read<UINT32>(opt + 96 + 8 * 5 + 4);
  UINT32 alignment = Read<UINT32>(opt + 32);
  if (headersSize > imageSize || relocRva > imageSize || relocSize > imageSize - relocRva) return 0;

  auto *dest = reinterpret_cast<UINT8 *>(RunAddress);
  memset(dest, 0, imageSize);
  memcpy(dest, File, headersSize < FileSize ? headersSize : FileSize);
  const UINT8 *sec = opt + optSize;
  for (UINT16 i = 0; i < sections; ++i, sec += 40) {
    UINT32 va = Read<UINT32>(sec + 12), rawSize = Read<UINT32>(sec + 16), rawOff = Read<UINT32>(sec + 20);
    UINT32 vsize = Read<UINT32>(sec + 8);
    UINT32 n = rawSize < vsize ? rawSize : vsize;
    if (rawOff > FileSize || n > FileSize - rawOff || va > imageSize || vsize > imageSize - va) return 0;
    memcpy(dest + va, File + rawOff, n);
  }

  UINT32 delta = RunAddress - imageBase;
  UINT32 applied = 0;
  for (UINT32 off = 0; off + 8 <= relocSize;) {
    UINT32 page = Read<UINT32>(dest + relocRva + off), block = Read<UINT32>(dest + relocRva + off + 4);
    if (block < 8 || block > relocSize - off) return 0;
    for (UINT32 e = 8; e + 2 <= block; e += 2) {
      UINT16 w = Read<UINT16>(dest + relocRva + off + e);
      if ((w >> 12) == 3) {
        if (page + (w & 0xFFF) + 4 > imageSize) return 0;
        UINT8 *at = dest + page + (w & 0xFFF);
        UINT32 v = Read<UINT32>(at) + delta;
        memcpy(at, &v, 4);
        ++applied;
      } else if ((w >> 12) != 0) {
        return 0;
      }
    }
    off += block;
  }
  Log("loaded image 0x%08x size 0x%x entry 0x%08x relocations %u sections %u alignment 0x%x\n", RunAddress, imageSize,
      RunAddress + entry, applied, sections, alignment);
  *SizeOfImage = imageSize;
  return RunAddress + entry;
}

}  // namespace boot
