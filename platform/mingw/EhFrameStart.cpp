// The start and end work of our Windows DLLs and programs, linked into each
// as its first object (the target vxruntimestart, which vx_runtime_start in
// cmake/WindowsRuntime.cmake links). In a DLL it runs at DLL_PROCESS_ATTACH
// and DLL_PROCESS_DETACH (LoadLibrary and FreeLibrary): for the module,
// before initModule and after quitModule.
//
// Unwind tables: the start file MinGW links into every DLL and program
// registers its .eh_frame with the unwinder of libgcc_s_dw2-1.dll when that
// DLL happens to be in the process already, and with the unwinder linked in
// only when it is not. Our exceptions are thrown and caught by the unwinder
// linked in, so whatever else is loaded it gets the tables too, here:
// kEhFrameStart sits at the start of this object's .eh_frame, which the
// linker places before every other object's (this file contributes no
// unwind entries of its own: it is compiled without them), and the end
// marker comes from the start files' closing object, as for theirs.
//
// The runtime's memory: libstdc++ keeps an emergency pool for exceptions
// thrown when the heap is exhausted, taken from the heap at start and never
// given back; it is released at unload (or exit), when nothing of ours runs
// any more.
extern "C" {
// libgcc's registry of unwind tables (unwind-dw2-fde.h); the object is
// libgcc's bookkeeping, opaque here and larger than libgcc needs.
void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);
}

namespace __gnu_cxx {
void __freeres() noexcept;  // libstdc++: releases the emergency pool
}

namespace {

__attribute__((section(".eh_frame"), aligned(4), used)) const char kEhFrameStart[] = {};

void* g_UnwindObject[16];

// Priority 101: before every other constructor of the DLL.
__attribute__((constructor(101))) void RegisterUnwindTables() {
  __register_frame_info(kEhFrameStart, g_UnwindObject);
}

__attribute__((destructor(101))) void ReleaseAtUnload() {
  __deregister_frame_info(kEhFrameStart);
  __gnu_cxx::__freeres();
}

}  // namespace
