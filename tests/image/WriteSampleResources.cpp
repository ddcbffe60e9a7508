// Writes the image tests' bitmap resources (SampleDibs.h) into a folder, one
// file each, and an .rc file naming them as RT_BITMAP resources: the Windows
// test program links them in. Built and run with the build machine's
// compiler during the Windows build.
#include <cstdio>
#include <fstream>
#include <string>

#include "SampleDibs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER RC-FILE\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::ofstream rc(argv[2]);
  rc << "// Written by WriteSampleResources: the image tests' bitmap resources.\n";
  for (const SampleResource& resource : SampleResources()) {
    const std::string path = folder + "/resource" + std::to_string(resource.id) + ".dib";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(resource.bytes.data()),
              static_cast<std::streamsize>(resource.bytes.size()));
    if (!out) return 1;
    rc << resource.id << " 2 \"" << path << "\"\n";  // type 2: RT_BITMAP, the bytes as they are
  }
  return rc ? 0 : 1;
}
