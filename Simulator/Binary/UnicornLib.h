// The unicorn engine, loaded when the first image runs: a program that never runs one (most runs of
// logkel-sim) does not pay for loading and relocating the 22 MB library at every start.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_BINARY_UNICORN_LIB_H_
#define SIMULATOR_BINARY_UNICORN_LIB_H_

#include <string>

#include <unicorn/unicorn.h>

namespace sim {

struct UnicornApi {
  decltype(&uc_open) open;
  decltype(&uc_close) close;
  decltype(&uc_context_alloc) context_alloc;
  decltype(&uc_context_free) context_free;
  decltype(&uc_context_restore) context_restore;
  decltype(&uc_context_save) context_save;
  decltype(&uc_ctl) ctl;
  decltype(&uc_emu_start) emu_start;
  decltype(&uc_emu_stop) emu_stop;
  decltype(&uc_hook_add) hook_add;
  decltype(&uc_hook_del) hook_del;
  decltype(&uc_mem_map_ptr) mem_map_ptr;
  decltype(&uc_mem_read) mem_read;
  decltype(&uc_mem_unmap) mem_unmap;
  decltype(&uc_mmio_map) mmio_map;
  decltype(&uc_reg_read) reg_read;
  decltype(&uc_reg_write) reg_write;
  decltype(&uc_strerror) strerror;
};

// The library's entry points, or null with *error set when it cannot be loaded.
const UnicornApi *Unicorn(std::string *error);

}  // namespace sim

#endif
