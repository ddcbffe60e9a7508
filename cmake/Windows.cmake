# The 32-bit Windows build (MinGW-w64, cmake/mingw-i686.cmake): how every
# program and DLL links its runtime, and how the tests run under Wine.

# C++ exceptions cross module boundaries (the module's CTextException leaves
# its filter towards the shell) only when all modules on the way share one
# unwinder: libgcc stays the shared libgcc_s_dw2-1.dll, while libstdc++ and
# the threads library are linked into each module, so that our DLLs import
# nothing else of the toolchain's.
add_link_options(-static-libstdc++ -shared-libgcc)
set(CMAKE_CXX_STANDARD_LIBRARIES
    "-Wl,-Bstatic -lstdc++ -lwinpthread -Wl,-Bdynamic ${CMAKE_CXX_STANDARD_LIBRARIES}")
set(CMAKE_C_STANDARD_LIBRARIES "-Wl,-Bstatic -lwinpthread -Wl,-Bdynamic ${CMAKE_C_STANDARD_LIBRARIES}")

# The toolchain's runtime DLLs go beside our programs, where Windows (and
# Wine) looks first: libgcc_s_dw2-1.dll and the threads DLL it imports itself.
set(VX_WIN32_RUNTIME_DLLS)
foreach(dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The cross toolchain has no ${dll}")
  endif()
  get_filename_component(found "${found}" REALPATH)
  file(COPY "${found}" DESTINATION "${CMAKE_BINARY_DIR}/bin")
  list(APPEND VX_WIN32_RUNTIME_DLLS "${found}")
endforeach()

# Programs run under 32-bit Wine, headless, in a prefix of this build tree.
# scripts/test-windows.sh creates the prefix and keeps one wineserver running
# for the whole test run; without it each program starts its own.
find_program(VX_WINE wine REQUIRED)
set(VX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the test runs")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${VX_WINEPREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" ${VX_WINE})

find_program(VX_OBJDUMP ${VX_MINGW_TRIPLE}-objdump REQUIRED)

# Test programs carry their bitmap resources in .rc files.
enable_language(RC)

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
