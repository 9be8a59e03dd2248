// The module a machine runs, when it is not the one linked into the program: a built image on an
// emulated CPU. The machine calls it where it would call the linked module's entry and its PPI member.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_MODULE_CODE_H_
#define SIMULATOR_CORE_MODULE_CODE_H_

#include <Pi/PiPeiCis.h>
#include <Ppi/LogKel.h>

namespace sim {

class ModuleCode {
 public:
  virtual ~ModuleCode() = default;
  virtual EFI_STATUS Entry(EFI_PEI_FILE_HANDLE file, CONST EFI_PEI_SERVICES **services) = 0;
  // Calls the log PPI's member through the interface the Foundation handed out.
  virtual EFI_STATUS CricSend(const LOG_KEL_PPI *ppi, UINT16 type, UINT16 length, const VOID *data) = 0;
};

}  // namespace sim

#endif
