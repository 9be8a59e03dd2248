# SPDX-License-Identifier: BSD-2-Clause-Patent
# Python unittest files as one ctest test per case (Tests/Support/unittest_case.py): a case that skips
# shows as skipped, beside the cases of its file that ran.
#
#   logkel_python_cases(PREFIX boot.test_qemu_boot FILE ${CMAKE_CURRENT_SOURCE_DIR}/test_qemu_boot.py
#                       [ENVIRONMENT A=1 B=2] [LABELS edk2] [PROPERTIES TIMEOUT 300])
#
# The tests are PREFIX.Class.test_name, run in the file's folder.
find_program(LOGKEL_PYTHON NAMES python3 REQUIRED)
set(LOGKEL_UNITTEST_CASE ${CMAKE_CURRENT_LIST_DIR}/../Tests/Support/unittest_case.py)

function(logkel_python_cases)
  cmake_parse_arguments(P "" "PREFIX;FILE" "ENVIRONMENT;LABELS;PROPERTIES" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${P_FILE})
  execute_process(COMMAND ${LOGKEL_PYTHON} ${LOGKEL_UNITTEST_CASE} --list ${P_FILE} OUTPUT_VARIABLE _cases
                  RESULT_VARIABLE _rc)
  string(REPLACE "\n" ";" _cases "${_cases}")
  list(FILTER _cases EXCLUDE REGEX "^$")
  if(NOT _rc EQUAL 0 OR NOT _cases)
    message(FATAL_ERROR "no test cases found in ${P_FILE}")
  endif()
  get_filename_component(_dir ${P_FILE} DIRECTORY)
  get_filename_component(_module ${P_FILE} NAME_WE)
  foreach(_case IN LISTS _cases)
    add_test(NAME ${P_PREFIX}.${_case} COMMAND ${LOGKEL_PYTHON} ${LOGKEL_UNITTEST_CASE} ${_module}.${_case}
             WORKING_DIRECTORY ${_dir})
    set_tests_properties(${P_PREFIX}.${_case} PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT "${P_ENVIRONMENT}"
                         LABELS "${P_LABELS}" ${P_PROPERTIES})
  endforeach()
endfunction()
