# SPDX-License-Identifier: BSD-2-Clause-Patent
# Shared build rules: firmware code (module and platform layer) gets the same freestanding flags in every
# build, so host-only constructs never creep in.

add_library(logkel_firmware_flags INTERFACE)
target_include_directories(logkel_firmware_flags INTERFACE ${PROJECT_SOURCE_DIR}/Platform/Include
                                                              ${LOGKEL_PACKAGE_DIR}/Include)
target_compile_options(logkel_firmware_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
  -ffreestanding
  # Assertion file names: a library's sources by their file name alone, as EDK II's build of the package
  # records them (its INFs map $(MODULE_DIR)), anything else relative to the tree. The library's map comes
  # last, where GCC looks first; clang takes the longest match.
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
  $<$<BOOL:$<TARGET_PROPERTY:LOGKEL_SOURCE_DIR>>:-fmacro-prefix-map=$<TARGET_PROPERTY:LOGKEL_SOURCE_DIR>/=>)

if(LOGKEL_TARGET STREQUAL "ia32")
  target_compile_options(logkel_firmware_flags INTERFACE
    -nostdlib -Oz -mno-sse -mno-mmx -fno-stack-protector -mno-stack-arg-probe -fstack-usage
    # Smallest code; one section per function and datum, so the linker drops what the image never calls.
    -ffunction-sections -fdata-sections)
else()
  target_compile_options(logkel_firmware_flags INTERFACE -O1 -g)
endif()

if(LOGKEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Coverage for libFuzzer in every host library; only the fuzz targets link the fuzzer's main.
if(LOGKEL_FUZZ)
  set(_ignore ${PROJECT_SOURCE_DIR}/Fuzz/CoverageIgnore.txt)
  add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${_ignore})
  # The compiler's dependency files do not name the list: its digest in the flags rebuilds what it changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_ignore})
  file(SHA1 ${_ignore} _ignore_digest)
  add_compile_definitions(LOGKEL_COVERAGE_IGNORE=${_ignore_digest})
endif()

# What EDK II's build would generate for the module (AutoGen.h force-included, AutoGen.cpp linked in).
# The package's PCD macros come from its DEC, read again whenever the DEC changes, so each default is
# written in one place.
find_program(LOGKEL_PYTHON NAMES python3 REQUIRED)
set(LOGKEL_AUTOGEN_DIR ${PROJECT_BINARY_DIR}/AutoGen)
set(_dec ${LOGKEL_PACKAGE_DIR}/LogKelPkg.dec)
set(_dec_pcds ${PROJECT_SOURCE_DIR}/Tools/edk2/dec_pcds.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_dec} ${_dec_pcds})
execute_process(COMMAND ${LOGKEL_PYTHON} ${_dec_pcds} --header ${LOGKEL_AUTOGEN_DIR}/AutoGenPcds.h ${_dec}
                RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "PCD macros from ${_dec}: ${_err}")
endif()
add_library(logkel_autogen INTERFACE)
target_compile_options(logkel_autogen INTERFACE -include ${PROJECT_SOURCE_DIR}/Platform/AutoGen/AutoGen.h)
target_include_directories(logkel_autogen INTERFACE ${LOGKEL_AUTOGEN_DIR})
add_library(logkel_firmware_options INTERFACE)
target_link_libraries(logkel_firmware_options INTERFACE logkel_firmware_flags logkel_autogen)

# A library folder of the module or of the platform layer: every .cpp directly in DIR.
# A folder without sources yet gives an empty interface target, so the tree builds while it grows.
function(logkel_firmware_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC logkel_firmware_flags PRIVATE logkel_autogen)
    target_include_directories(${name} PRIVATE ${dir})
    set_target_properties(${name} PROPERTIES LOGKEL_SOURCE_DIR ${dir})
  else()
    add_library(${name} INTERFACE)
  endif()
endfunction()
