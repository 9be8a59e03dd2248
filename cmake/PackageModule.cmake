# SPDX-License-Identifier: BSD-2-Clause-Patent
# The module of the package's Universal/.
logkel_firmware_library(LogKelEventPei ${LOGKEL_PACKAGE_DIR}/Universal/LogKelEventPei)

# Everything that makes up the module, for linking into the image or the simulator. Static libraries
# depend on each other in circles (DebugLib reads NVRAM, NVRAM reports through DebugLib), hence the group.
# The module's own instances on every target: on the host, the simulator's UART models and status code
# decoder turn their output into serial bytes and the debug log.
set(LOGKEL_DEBUG_LIB_INSTANCE QorPeiDebugLibReportStatusCode)
set(LOGKEL_SERIAL_LIB_INSTANCE SerialPortLibPei)
set(_all LogKelEventPei LogKelEventPeiAutoGen ${LOGKEL_MODULE_LIBRARIES} ${LOGKEL_DEBUG_LIB_INSTANCE} ${LOGKEL_SERIAL_LIB_INSTANCE}
         ${LOGKEL_PLATFORM_LIBRARIES})
add_library(LogKelFirmware INTERFACE)
if(LOGKEL_TARGET STREQUAL "host")
  string(JOIN "," _group ${_all})
  target_link_libraries(LogKelFirmware INTERFACE "$<LINK_GROUP:RESCAN,${_group}>")
else()
  target_link_libraries(LogKelFirmware INTERFACE ${_all})
endif()
