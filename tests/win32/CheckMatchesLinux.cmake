# Runs "check --report" over SAMPLES (a path relative to SOURCE, where both
# shells run) with the Windows shell (WINDOWS_SHELL, run through EMULATOR,
# its words separated by '|') and, given LINUX_SHELL, with the Linux shell.
# The Windows shell must print the summary of the bundled samples; the two
# must print the same lines (line ends aside), exit the same, and write the
# same report page and pictures.
cmake_minimum_required(VERSION 3.16)
string(REPLACE "|" ";" emulator "${EMULATOR}")

# Runs the shell given in ARGN; sets <name>_status and <name>_out.
function(run_check name)
  file(REMOVE_RECURSE ${OUT}/${name})
  execute_process(COMMAND ${ARGN} check --report ${OUT}/${name} ${SAMPLES}
    WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  message(STATUS "${name} shell, exit status ${status}:\n${out}${err}")
  set(${name}_status ${status} PARENT_SCOPE)
  set(${name}_out "${out}" PARENT_SCOPE)
endfunction()

run_check(windows ${emulator} ${WINDOWS_SHELL})
if(NOT windows_out MATCHES "\n7 files, 5 decoded, 2 failed \\(code 2: 1, code 6: 1\\), 1 skipped\n$")
  message(FATAL_ERROR "The Windows shell did not check the samples")
endif()
if(NOT LINUX_SHELL)
  return()
endif()

run_check(linux ${LINUX_SHELL})
if(NOT windows_status STREQUAL linux_status OR NOT windows_out STREQUAL linux_out)
  message(FATAL_ERROR "The two shells' lines or exit statuses differ")
endif()
file(GLOB_RECURSE written RELATIVE ${OUT}/linux ${OUT}/linux/*)
file(GLOB_RECURSE written_windows RELATIVE ${OUT}/windows ${OUT}/windows/*)
if(NOT written STREQUAL written_windows)
  message(FATAL_ERROR "The two reports hold different files: ${written} / ${written_windows}")
endif()
foreach(name ${written})
  file(SHA256 ${OUT}/linux/${name} linux)
  file(SHA256 ${OUT}/windows/${name} windows)
  if(NOT linux STREQUAL windows)
    message(FATAL_ERROR "The two reports' ${name} differ")
  endif()
endforeach()
message(STATUS "The same lines, and the same report (${written})")
