# The 32-bit Windows build (MinGW-w64, cmake/mingw-i686.cmake): how every
# program and DLL links its runtime, and how the tests run under Wine.

# How the module's failures reach the shell (VX_WIN32_EXCEPTIONS):
#   msvc  the default, what ships: the filter raises CTextException in
#         Microsoft's C++ exception ABI (module/ShellException.h), which a
#         shell built with Microsoft's compiler catches by type. No
#         CTextException leaves a DLL as a GCC exception, so every program
#         and DLL links libgcc and libstdc++ in (-static) and imports only
#         system DLLs.
#   gnu   for a shell built with MinGW-w64 GCC: the filter lets our
#         compiler's CTextException go, which only works when all modules on
#         the way share one unwinder, the shared libgcc_s_dw2-1.dll, copied
#         beside our programs.
# The toolchain's win32 thread model needs no threads library at all.
set(VX_WIN32_EXCEPTIONS msvc CACHE STRING "C++ exception ABI of the filter's failures: msvc or gnu")
set_property(CACHE VX_WIN32_EXCEPTIONS PROPERTY STRINGS msvc gnu)
set(vx_toolchain_dlls libgcc_s_dw2-1.dll)
if(VX_WIN32_EXCEPTIONS STREQUAL "msvc")
  add_link_options(-static)
  # The toolchain DLLs an earlier gnu configuration of this tree copied
  # beside the programs are removed, so that every run under Wine shows that
  # none is needed.
  list(TRANSFORM vx_toolchain_dlls PREPEND "${CMAKE_BINARY_DIR}/bin/" OUTPUT_VARIABLE stale)
  file(REMOVE ${stale})
elseif(VX_WIN32_EXCEPTIONS STREQUAL "gnu")
  add_link_options(-static-libstdc++ -shared-libgcc)
  set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,-Bstatic -lstdc++ -Wl,-Bdynamic ${CMAKE_CXX_STANDARD_LIBRARIES}")
  # The toolchain's runtime DLLs go beside our programs, where Windows (and
  # Wine) looks first.
  foreach(dll IN LISTS vx_toolchain_dlls)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "The cross toolchain has no ${dll}")
    endif()
    get_filename_component(found "${found}" REALPATH)
    file(COPY "${found}" DESTINATION "${CMAKE_BINARY_DIR}/bin")
  endforeach()
else()
  message(FATAL_ERROR "VX_WIN32_EXCEPTIONS is '${VX_WIN32_EXCEPTIONS}', not msvc or gnu")
endif()

# Stack protection (VX_STACK_PROTECTOR, on in what ships): every C and C++
# function with an array or an address-taken local keeps a guard value in its
# frame and checks it on return (-fstack-protector-strong); zlib and libpng
# are built the same way (scripts/setup-windows.sh). The guard and the
# failure are ours, not MinGW's libssp (platform/win32/StackGuard.cpp): the
# flag is given to the compiler only, so the driver links no libssp, and
# every program and DLL links our object instead (-u pulls it from its
# archive whatever comes before it on the command line).
# Our own code (not zlib's and libpng's) is also compiled with
# _FORTIFY_SOURCE=2, whose checked copies the same archive provides
# (platform/win32/CheckedCopies.cpp), failing as the guard does.
option(VX_STACK_PROTECTOR "Protect the Windows build's stack frames and fixed-size buffers" ON)
if(VX_STACK_PROTECTOR)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-D_FORTIFY_SOURCE=2>")
  add_library(vxstackguard STATIC ${PROJECT_SOURCE_DIR}/platform/win32/StackGuard.cpp
              ${PROJECT_SOURCE_DIR}/platform/win32/CheckedCopies.cpp)
  target_compile_options(vxstackguard PRIVATE -fno-stack-protector -U_FORTIFY_SOURCE)
  link_libraries(vxstackguard)
  add_link_options(-Wl,-u,___stack_chk_guard)
endif()

# vx_no_seh(target): marks a DLL as registering no SEH frame handler
# (IMAGE_DLLCHARACTERISTICS_NO_SEH). GNU ld writes no table of safe
# handlers, and without one or this flag a 32-bit process accepts any
# address in the image as a handler. Only for an image none of whose code
# writes a frame to fs:[0] (tests/win32/CheckPeTables.cmake checks both):
# GCC's DWARF-2 exceptions register none; vxshell.exe's Microsoft-ABI catch
# does.
function(vx_no_seh target)
  target_link_options(${target} PRIVATE -Wl,--no-seh)
endfunction()

# vx_runtime_start(target): makes platform/win32/EhFrameStart.cpp the first
# object of target (sources added later come after it), so that its unwind
# tables are registered with the unwinder linked into it whatever else is in
# the process, and the C++ runtime's memory is given back at unload. The
# object carries no unwind entries of its own.
function(vx_runtime_start target)
  set(start ${PROJECT_SOURCE_DIR}/platform/win32/EhFrameStart.cpp)
  get_target_property(sources ${target} SOURCES)
  set_property(TARGET ${target} PROPERTY SOURCES ${start} ${sources})
  set_source_files_properties(${start} PROPERTIES
    COMPILE_OPTIONS "-fno-exceptions;-fno-asynchronous-unwind-tables;-fno-unwind-tables;-fno-stack-protector")
endfunction()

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

# Code compiled for Microsoft's C++ ABI, to catch the module's failures as a
# shell built with Microsoft's compiler does: clang for i686-pc-windows-msvc,
# without Microsoft's headers or libraries.
if(VX_WIN32_EXCEPTIONS STREQUAL "msvc")
  find_program(VX_CLANG NAMES clang clang-14 REQUIRED)
  set(VX_MSVC_FLAGS --target=i686-pc-windows-msvc -O2 -fno-stack-protector -fexceptions
      -fcxx-exceptions -fno-addrsig -Wall -Wextra)
endif()

# vx_msvc_object(out source): compiles source for Microsoft's C++ ABI, to be linked
# by GNU ld into our MinGW programs, and sets out to the object.
function(vx_msvc_object out source)
  get_filename_component(name "${source}" NAME_WE)
  get_filename_component(source "${source}" ABSOLUTE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.msvc.obj)
  add_custom_command(OUTPUT ${object}
    COMMAND ${VX_CLANG} ${VX_MSVC_FLAGS} -c ${source} -o ${object}
    # GNU ld cannot place the safe-exception-handler table (it ends up at
    # address 0, and the program does not load); without one the loader
    # checks no handler.
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.sxdata ${object}
    DEPENDS ${source}
    COMMENT "Compiling ${name} for Microsoft's C++ ABI")
  set(${out} ${object} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/WindowsRelease.cmake)
