// The entry of our Microsoft-ABI programs, which link no start files: the C
// runtime's arguments, main, and exit (which flushes the streams). Included
// by the program's one source, after its main.
#pragma once

extern "C" {
int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int wildcard, int* startInfo);
void __cdecl exit(int status);

void mainCRTStartup() {
  int argc = 0;
  char** argv = nullptr;
  char** env = nullptr;
  int startInfo = 0;
  __getmainargs(&argc, &argv, &env, 0, &startInfo);
  exit(main(argc, argv));
}
}
