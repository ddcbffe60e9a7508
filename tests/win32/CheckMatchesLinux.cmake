# Runs "check --report" over SAMPLES (a path relative to SOURCE, where both
# shells run) with the Windows shell (WINDOWS_SHELL, run through EMULATOR,
# its words separated by '|') and, given LINUX_SHELL, with the Linux shell.
# The Windows shell must print the summary of the bundled samples; the two
# must print the same lines (line ends aside), exit the same, and write the
# same report pages and pictures. Then both check a folder of a picture
# named beyond ASCII: the Windows shell sees the name in the ANSI code page,
# and both pages must show it as the same characters.
cmake_minimum_required(VERSION 3.16)
string(REPLACE "|" ";" emulator "${EMULATOR}")

# Runs the shell given in ARGN over the folder in the variable what, from
# the variable where; sets <name>_status and <name>_out.
function(run_check name)
  file(REMOVE_RECURSE ${OUT}/${name})
  execute_process(COMMAND ${ARGN} check --report ${OUT}/${name} ${what}
    WORKING_DIRECTORY ${where} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  message(STATUS "${name} shell, exit status ${status}:\n${out}${err}")
  set(${name}_status ${status} PARENT_SCOPE)
  set(${name}_out "${out}" PARENT_SCOPE)
endfunction()

set(what ${SAMPLES})
set(where ${SOURCE})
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

file(REMOVE_RECURSE ${OUT}/names)
file(MAKE_DIRECTORY ${OUT}/names)
string(ASCII 195 169 e_acute)  # U+00E9 in UTF-8, as Linux names it
file(COPY_FILE ${SOURCE}/${SAMPLES}/button.png "${OUT}/names/caf${e_acute}.png")
set(what names)
set(where ${OUT})
run_check(windows-names ${emulator} ${WINDOWS_SHELL})
run_check(linux-names ${LINUX_SHELL})
file(READ ${OUT}/windows-names/index.html windows_page)
file(READ ${OUT}/linux-names/index.html linux_page)
if(NOT windows_page MATCHES "caf&#xE9;\\.png" OR NOT windows_page STREQUAL linux_page)
  message(FATAL_ERROR "The two shells show the name beyond ASCII differently")
endif()
message(STATUS "The same page for a name beyond ASCII")
