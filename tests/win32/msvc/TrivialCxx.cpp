// A C++ DLL built as vximppng.dll is (the same compiler, flags and static
// runtime) that does nothing but throw and catch one exception, in a function
// never called, so that the runtime's exception support is linked in as into
// the module. What it costs to load and free is the C++ runtime's share,
// which the module gives back at unload and this DLL does not (docs/windows-dll.md).
#include <stdexcept>
#include <string>

extern "C" __declspec(dllexport) int TrivialThrow(const char* text) {
  try {
    throw std::runtime_error(std::string(text));
  } catch (const std::exception& e) {
    return static_cast<int>(std::string(e.what()).size());
  }
}
