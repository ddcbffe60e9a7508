# What the shipped Windows DLLs carry beyond their code: the same bytes from
# every build of the same sources (no link time stamp, no build folder in
# them), and a version resource with the project's version.

# No time stamp in the PE header; source and build folders appear in file
# names (__FILE__, debug information) only as ".".
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>")

# Resources (.rc files): the version resource here, and the tests' bitmaps.
enable_language(RC)

set(VX_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in)

# vx_version_resource(target DESCRIPTION text)
# Compiles a version resource into target: FileVersion and ProductVersion
# from the project's version, the description, the file's own name and the
# copyright of what is linked in.
function(vx_version_resource target)
  cmake_parse_arguments(V "" "DESCRIPTION" "" ${ARGN})
  set(VX_RC_DESCRIPTION "${V_DESCRIPTION}")
  # The file's name as the build writes it, known only when it generates.
  set(VX_RC_FILENAME "$<TARGET_FILE_NAME:${target}>")
  # Four numbers for the binary version fields, "1.0" as the text.
  set(VX_RC_NUMBERS "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(number "${PROJECT_VERSION_${part}}")
    if(number STREQUAL "")
      set(number 0)
    endif()
    list(APPEND VX_RC_NUMBERS ${number})
  endforeach()
  list(JOIN VX_RC_NUMBERS "," VX_RC_NUMBERS)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${VX_VERSION_RESOURCE_TEMPLATE} ${rc}.in @ONLY)
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
endfunction()
