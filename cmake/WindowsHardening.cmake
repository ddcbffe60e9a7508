# The Windows images' hardening beyond what the linker does by default
# (ASLR and DEP): stack protection, fortified copies and NO_SEH.

# Stack protection (VX_STACK_PROTECTOR, on in what ships): every C and C++
# function with an array or an address-taken local keeps a guard value in its
# frame and checks it on return (-fstack-protector-strong); zlib and libpng
# are built the same way (scripts/setup-windows.sh). The guard and the
# failure are ours, not MinGW's libssp (platform/mingw/StackGuard.cpp): the
# flag is given to the compiler only, so the driver links no libssp, and
# every program and DLL links our archive vxstackguard (platform/) instead
# (-u pulls the guard from it whatever comes before it on the command line).
# Our own code (not zlib's and libpng's) is also compiled with
# _FORTIFY_SOURCE=2, whose checked copies the same archive provides
# (platform/mingw/CheckedCopies.cpp), failing as the guard does.
option(VX_STACK_PROTECTOR "Protect the Windows build's stack frames and fixed-size buffers" ON)
if(VX_STACK_PROTECTOR)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-D_FORTIFY_SOURCE=2>")
  link_libraries(vxstackguard)
  add_link_options(-Wl,-u,___stack_chk_guard)
endif()

# vx_no_seh(target): marks a DLL as registering no SEH frame handler
# (IMAGE_DLLCHARACTERISTICS_NO_SEH). GNU ld writes no table of safe
# handlers, and without one or this flag a 32-bit process accepts any
# address in the image as a handler. Only for an image none of whose code
# writes a frame to fs:[0] (tests/win32/check_pe_tables.py checks both):
# GCC's DWARF-2 exceptions register none; vxshell.exe's Microsoft-ABI catch
# does.
function(vx_no_seh target)
  target_link_options(${target} PRIVATE -Wl,--no-seh)
endfunction()
