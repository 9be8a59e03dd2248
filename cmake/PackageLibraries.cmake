# SPDX-License-Identifier: BSD-2-Clause-Patent
# The module's own libraries, one folder each of the package's Library/. The DebugLib and SerialPortLib instances are listed apart
# so a build can choose them.
set(LOGKEL_MODULE_LIBRARIES CricPei EarlyVideoLib NvramServiceLib BrnNvMmioLib ScanChainLib TscAcpiTimerLib)
# The package's UnalignedMmioLib instance on the CPU; the host build's is the seam's (Platform/Arch/Host),
# so the simulator sees each access as one 4-byte MMIO access.
if(LOGKEL_TARGET STREQUAL "ia32")
  list(APPEND LOGKEL_MODULE_LIBRARIES BaseUnalignedMmioLib)
endif()
foreach(lib IN LISTS LOGKEL_MODULE_LIBRARIES ITEMS QorPeiDebugLibReportStatusCode SerialPortLibPei)
  logkel_firmware_library(${lib} ${LOGKEL_PACKAGE_DIR}/Library/${lib})
endforeach()
