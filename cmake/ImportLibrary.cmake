# Import libraries of DLLs that are known by their exports, not built here.

# vx_import_library(name DEF file.def [INCLUDES dir...])
# An interface target that links the import library dlltool makes from a
# module-definition file: a DLL known by its exports, not by its build.
function(vx_import_library name)
  cmake_parse_arguments(I "" "DEF" "INCLUDES" ${ARGN})
  find_program(VX_DLLTOOL ${VX_MINGW_TRIPLE}-dlltool REQUIRED)
  set(archive ${CMAKE_BINARY_DIR}/lib/lib${name}.a)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${VX_DLLTOOL} --input-def ${I_DEF} --output-lib ${archive}
    DEPENDS ${I_DEF}
    COMMENT "Import library ${archive} from ${I_DEF}")
  add_custom_target(${name}_archive DEPENDS ${archive})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${archive})
  target_include_directories(${name} INTERFACE ${I_INCLUDES})
  add_dependencies(${name} ${name}_archive)
endfunction()
