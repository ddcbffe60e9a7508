# Runs COMMAND (a list) in DIR and compares its standard output, without
# carriage returns, with the file EXPECTED; it must also exit with 0.
cmake_minimum_required(VERSION 3.16)
execute_process(COMMAND ${COMMAND} WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r" "" out "${out}")
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "Output differs from ${EXPECTED}:\n${out}${err}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Exit status ${status}:\n${out}${err}")
endif()
message(STATUS "${out}${err}")
