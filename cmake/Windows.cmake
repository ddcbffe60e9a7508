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
foreach(dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The cross toolchain has no ${dll}")
  endif()
  get_filename_component(found "${found}" REALPATH)
  file(COPY "${found}" DESTINATION "${CMAKE_BINARY_DIR}/bin")
endforeach()

# Programs run under 32-bit Wine, headless, in a prefix of this build tree.
# scripts/test-windows.sh creates the prefix and keeps one wineserver running
# for the whole test run; without it each program starts its own.
find_program(VX_WINE wine REQUIRED)
set(VX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the test runs")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${VX_WINEPREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" ${VX_WINE})

find_program(VX_OBJDUMP ${VX_MINGW_TRIPLE}-objdump REQUIRED)

# Test programs carry their bitmap resources in .rc files, some of them
# written at build time by programs of the build machine's own compiler.
enable_language(RC)
find_program(VX_HOST_CXX NAMES c++ g++ REQUIRED)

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

# Where Wine's Win32 and our POSIX stand-in disagree, the tests that pin the
# stand-in's behaviour run under Wine without those cases. Each entry:
# "program|gtest pattern|what differs". Wine's GDI and memory code follows
# Windows closely; where it is believed to be the one that matches Windows,
# the entry says "Windows:".
set(VX_WINE_DIFFERENCES
  "gdi_tests|BadHeaders/RefusedSectionTest.*/TwoPlanes|Wine accepts a header with biPlanes 2, which the stand-in refuses"
  "gdi_tests|Clipping/BlitClipTest.*NegativeSizes|BitBlt with negative extents: Wine draws nothing, the stand-in draws the normalised rectangle"
  "gdi_tests|GdiTest.BitBltNeedsA32BitTargetAndASourceWhenTheRopReadsOne|stand-in limit: it draws only on 32-bit targets, Windows also on the 1-bit stock bitmap"
  "gdi_tests|GdiTest.MemoryDcHoldsTheStockBitmapUntilASectionIsSelected|Windows documents that DeleteObject fails for a bitmap selected into a DC, as the stand-in does, while Wine's succeeds (deleting it once deselected)"
  "gdi_tests|GdiTest.SetDIBitsToDeviceCopiesARegionClippedAtTheEdges|return value: Wine counts the scan lines left after clipping to the source"
  "gdi_tests|GdiTest.StretchDIBitsCountsTheSourceYFromTheBottom|return value: Wine returns the source bitmap's height, the stand-in the lines drawn"
  "gdi_tests|GdiTest.StretchDIBitsRefusesWhatItCannotDraw|stand-in limits: Windows mirrors negative extents, takes DIB_PAL_COLORS and top-down sources, and returns the height when all is clipped away"
  "image_tests|DibSectionImageTest.DrawingBringsTheSectionsColourTableUpToDate|Wine stores colour tables with rgbReserved 0, the stand-in keeps the alpha byte"
  "image_tests|PackedOperationsTest/*.DrawRegionAtThePicturesEdge|StretchDIBits return value and stretching samples differ between Wine and the stand-in"
  "image_tests|PackedOperationsTest/*.DrawScaledByTwoAndByHalf|StretchDIBits return value and stretching samples differ between Wine and the stand-in"
)

# vx_wine_test_filter(program out): the --gtest_filter that leaves out the
# program's entries above (nothing when it has none).
function(vx_wine_test_filter program out)
  set(patterns "")
  foreach(entry IN LISTS VX_WINE_DIFFERENCES)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 pattern)
    if(name STREQUAL program)
      list(APPEND patterns "${pattern}")
    endif()
  endforeach()
  set(filter "")
  if(patterns)
    list(JOIN patterns ":" joined)
    set(filter "--gtest_filter=-${joined}")
  endif()
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/WindowsRelease.cmake)
