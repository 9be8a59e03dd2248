// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "UnicornLib.h"

#include <dlfcn.h>

namespace sim {
namespace {

template <class F>
bool Resolve(void *library, const char *name, F *slot) {
  *slot = reinterpret_cast<F>(dlsym(library, name));
  return *slot != nullptr;
}

}  // namespace

const UnicornApi *Unicorn(std::string *error) {
  static UnicornApi api;
  static bool loaded = false;
  if (loaded) return &api;
  void *library = dlopen("libunicorn.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *why = dlerror();
    *error = std::string("the x86 emulator (libunicorn.so.2) cannot be loaded: ") + (why != nullptr ? why : "?");
    return nullptr;
  }
  const bool ok = Resolve(library, "uc_open", &api.open) && Resolve(library, "uc_close", &api.close) &&
                  Resolve(library, "uc_context_alloc", &api.context_alloc) &&
                  Resolve(library, "uc_context_free", &api.context_free) &&
                  Resolve(library, "uc_context_restore", &api.context_restore) &&
                  Resolve(library, "uc_context_save", &api.context_save) && Resolve(library, "uc_ctl", &api.ctl) &&
                  Resolve(library, "uc_emu_start", &api.emu_start) && Resolve(library, "uc_emu_stop", &api.emu_stop) &&
                  Resolve(library, "uc_hook_add", &api.hook_add) && Resolve(library, "uc_hook_del", &api.hook_del) &&
                  Resolve(library, "uc_mem_map_ptr", &api.mem_map_ptr) &&
                  Resolve(library, "uc_mem_read", &api.mem_read) && Resolve(library, "uc_mem_unmap", &api.mem_unmap) &&
                  Resolve(library, "uc_mmio_map", &api.mmio_map) && Resolve(library, "uc_reg_read", &api.reg_read) &&
                  Resolve(library, "uc_reg_write", &api.reg_write) && Resolve(library, "uc_strerror", &api.strerror);
  if (!ok) {
    *error = "the x86 emulator (libunicorn.so.2) lacks an entry point it should have";
    return nullptr;
  }
  loaded = true;
  return &api;
}

}  // namespace sim
