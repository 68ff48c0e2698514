# Runs `PROGRAM [ARGS...] SCRIPT` and compares what it writes (standard output
# and standard error merged, in order) with the file EXPECTED, and its exit
# status with EXIT_CODE (default 0).
#   cmake -DPROGRAM=... -DSCRIPT=... -DEXPECTED=... [-DARGS=--echo]
#         [-DEXIT_CODE=1] [-DACTUAL=where-to-keep-the-output]
#         [-DEMULATOR=runner-of-a-cross-built-program] -P check-output.cmake
foreach(var PROGRAM SCRIPT EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check-output: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED EXIT_CODE)
  set(EXIT_CODE 0)
endif()
separate_arguments(args UNIX_COMMAND "${ARGS}")
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

execute_process(COMMAND ${emulator} "${PROGRAM}" ${args} "${SCRIPT}"
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE rc)
file(READ "${EXPECTED}" expected)

set(problems "")
if(NOT rc STREQUAL "${EXIT_CODE}")
  string(APPEND problems "exit status ${rc}, expected ${EXIT_CODE}\n")
endif()
if(NOT output STREQUAL expected)
  if(NOT DEFINED ACTUAL)
    set(ACTUAL "${CMAKE_CURRENT_BINARY_DIR}/check-output.actual")
  endif()
  file(WRITE "${ACTUAL}" "${output}")
  execute_process(COMMAND diff -u "${EXPECTED}" "${ACTUAL}" OUTPUT_VARIABLE diff)
  string(APPEND problems "output differs from ${EXPECTED} (kept in ${ACTUAL}):\n${diff}")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
