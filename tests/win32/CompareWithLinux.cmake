# Decodes SAMPLE with the Linux shell (LINUX_SHELL) and compares its bitmap
# and PNG with those the Windows shell wrote to OUT-windows.{bmp,png}.
cmake_minimum_required(VERSION 3.16)
execute_process(
  COMMAND ${LINUX_SHELL} decode ${SAMPLE} ${OUT}-linux.bmp ${SAMPLE} ${OUT}-linux.png
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The Linux shell failed (${status}): ${out}${err}")
endif()
foreach(kind bmp png)
  file(SHA256 ${OUT}-linux.${kind} linux)
  if(NOT EXISTS ${OUT}-windows.${kind})
    message(FATAL_ERROR "The Windows shell wrote no ${OUT}-windows.${kind}")
  endif()
  file(SHA256 ${OUT}-windows.${kind} windows)
  if(NOT linux STREQUAL windows)
    message(FATAL_ERROR "The ${kind} files of the two shells differ")
  endif()
  message(STATUS "${kind}: the same bytes (${linux})")
endforeach()
