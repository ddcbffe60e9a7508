# The Windows build's exception ABI: which C++ exception ABI the filter's
# failures leave the module in, and the code compiled for Microsoft's ABI
# that catches them as a shell built with Microsoft's compiler does.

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
