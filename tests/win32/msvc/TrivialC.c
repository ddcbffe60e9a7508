/* The reload check's baseline: a plain C DLL built by the same compiler
   with the same flags as vximppng.dll, which does nothing. What loading and
   freeing it costs is the system's and the C start files' share. */
__declspec(dllexport) int TrivialAdd(int a, int b) { return a + b; }
