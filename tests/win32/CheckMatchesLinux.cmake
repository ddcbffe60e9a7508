# Runs "check --report" over SAMPLES (a path relative to SOURCE, where both
# shells run) with the Windows shell (WINDOWS_SHELL, run through EMULATOR,
# its words separated by '|') and, given LINUX_SHELL, with the Linux shell.
# The Windows shell must print the summary of the bundled samples (the line
# in SAMPLES.summary, beside the folder); the two must print the same lines
# (line ends aside), exit the same, and write the same report pages and
# pictures. Then both check a folder of a picture named beyond ASCII: the
# Windows shell sees the name in the ANSI code page, and both pages must
# show it as the same characters. Last, both check a
# folder of names the two systems read apart: each gives a line for the same
# entries, the Windows shell failing what only Windows cannot open.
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
file(STRINGS ${SOURCE}/${SAMPLES}.summary summary)
string(REGEX MATCH "\n([^\n]*)\n$" last_line "${windows_out}")
if(NOT CMAKE_MATCH_1 STREQUAL summary)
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

# Last, names the two systems read apart, where the shell would miss files:
# a name beyond the ANSI code page and a path past MAX_PATH fail on Windows
# alone (with their reasons; on Linux the first is warned about and so is
# the second, for the folder a shell installs a theme in), names Windows
# would read with their final dots and spaces dropped or as devices fail on
# both. Each build gives a line for the same entries.
file(REMOVE_RECURSE ${OUT}/holes)
string(ASCII 230 151 165 230 156 172 232 170 158 japanese)  # three ideographs in UTF-8
set(long holes)
foreach(i RANGE 4)
  string(APPEND long "/a-folder-of-the-theme-whose-name-goes-on-and-on-and-on-${i}")
endforeach()
file(MAKE_DIRECTORY ${OUT}/${long})
foreach(name "holes/${japanese}.png" "holes/trail.png." "holes/space.png " "holes/aux .png"
             "holes/COM1 .png" "holes/con  .png" "holes/prn .backup.png" "${long}/long.png")
  file(COPY_FILE ${SOURCE}/${SAMPLES}/button.png "${OUT}/${name}")
endforeach()
set(what holes)
run_check(windows-holes ${emulator} ${WINDOWS_SHELL})
run_check(linux-holes ${LINUX_SHELL})
string(REPLACE "\\" "/" windows_holes_out "${windows-holes_out}")
if(NOT windows_holes_out MATCHES "(^|\n)holes/\\?\\?\\?\\.png: error: the name cannot be written in the ANSI code page \\([0-9]+\\)"
   OR NOT windows_holes_out MATCHES "/long\\.png: error: the path is [0-9]+ characters long in full"
   OR NOT linux-holes_out MATCHES "/long\\.png: 64 x 24, 32 bpp, alpha; warning: [0-9]+ characters below")
  message(FATAL_ERROR "The Windows shell does not fail what only Windows cannot open, or the Linux shell does not warn")
endif()
# The paths that got a line, in order of their names (the Windows shell
# shows the ideographs as the code page's stand-ins).
string(REGEX MATCHALL "holes/[^:\n]*: " windows_paths "${windows_holes_out}")
string(REGEX MATCHALL "holes/[^:\n]*: " linux_paths "${linux-holes_out}")
string(REPLACE "${japanese}" "???" linux_paths "${linux_paths}")
list(SORT windows_paths)
list(SORT linux_paths)
list(LENGTH linux_paths lines)
if(NOT windows_paths STREQUAL linux_paths OR NOT lines EQUAL 8)
  message(FATAL_ERROR "The two shells give lines for other entries: ${windows_paths} / ${linux_paths}")
endif()
message(STATUS "The same entries get a line where the two systems read names apart")
