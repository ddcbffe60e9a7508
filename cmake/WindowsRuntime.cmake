# How every Windows program and DLL links its C and C++ runtime, for the
# exception ABI of cmake/WindowsExceptions.cmake, and what runs first in each.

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

# vx_runtime_start(target): links the start object (vxruntimestart,
# platform/mingw/EhFrameStart.cpp) into target as its first object, so that
# its unwind tables are registered with the unwinder linked into it whatever
# else is in the process, and the C++ runtime's memory is given back at
# unload. Link options come before the target's own objects on the link line.
function(vx_runtime_start target)
  target_link_options(${target} PRIVATE $<TARGET_OBJECTS:vxruntimestart>)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_OBJECTS:vxruntimestart>)
  add_dependencies(${target} vxruntimestart)
endfunction()
