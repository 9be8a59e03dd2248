// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Instructions.h"

#include <capstone/capstone.h>

namespace sim {
namespace {

bool Classify(unsigned id, Primitive *what) {
  switch (id) {
    case X86_INS_RDTSC: *what = Primitive::rdtsc; return true;
    case X86_INS_SIDT: *what = Primitive::sidt; return true;
    case X86_INS_CLI: *what = Primitive::cli; return true;
    case X86_INS_STI: *what = Primitive::sti; return true;
    case X86_INS_PUSHFD: *what = Primitive::pushfd; return true;
    case X86_INS_POPFD: *what = Primitive::popfd; return true;
    case X86_INS_PAUSE: *what = Primitive::pause; return true;
    case X86_INS_HLT: *what = Primitive::hlt; return true;
    default: return false;
  }
}

}  // namespace

bool FindPrimitives(const uint8_t *code, size_t size, uint32_t address, std::vector<PrimitiveSite> *sites) {
  csh handle;
  if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) return false;
  cs_insn *insn = cs_malloc(handle);
  const uint8_t *at = code;
  uint64_t pc = address;
  size_t left = size;
  while (left > 0) {
    // Bytes that decode as nothing (padding, data) are stepped over one at a time.
    if (!cs_disasm_iter(handle, &at, &left, &pc, insn)) {
      ++at;
      ++pc;
      --left;
      continue;
    }
    Primitive what;
    if (Classify(insn->id, &what)) {
      sites->push_back({static_cast<uint32_t>(insn->address), static_cast<uint8_t>(insn->size), what});
    }
  }
  cs_free(insn, 1);
  cs_close(&handle);
  return true;
}

}  // namespace sim
