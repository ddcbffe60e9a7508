// Runs files through a fuzz harness's LLVMFuzzerTestOneInput without
// libFuzzer: the regression inputs, the seeds and the corpus under CTest, in
// every build (the sanitizer build included), and any folder a person names.
//
//   vx_replay_<harness> [--with-options] [--digest] PATH...
//
// Each PATH is a file or a folder, whose files are run in name order, sub-
// folders included. --with-options runs every file once with each option
// byte 0, 1 and 2 appended (a harness that takes its depth from the input's
// last byte then sees the whole file at every depth). --digest prints, for
// each run, the failure code or 0 and the digest of the decoded picture.
// A crash or a sanitizer report ends the program; otherwise it exits 0 and
// says how many inputs it ran. A PATH that cannot be read, or no input at
// all, is an error: a missing folder never passes quietly.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "support/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Appends the files at path (itself, or those below it, in name order).
bool CollectFiles(const std::string& path, std::vector<std::string>* files) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    files->push_back(path);
    return true;
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!CollectFiles(path + "/" + name, files)) return false;
  }
  return true;
}

void Run(const std::string& name, const std::vector<uint8_t>& bytes, bool digest) {
  // A copy of exactly the input's size, so that AddressSanitizer sees any
  // read past its end.
  std::vector<uint8_t> input(bytes);
  LastFuzzOutcome() = {-1, 0};
  LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
  if (digest) {
    const FuzzOutcome& outcome = LastFuzzOutcome();
    std::printf("%s %d %08x\n", name.c_str(), outcome.code, outcome.digest);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool withOptions = false;
  bool digest = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--with-options") == 0) {
      withOptions = true;
    } else if (std::strcmp(argv[i], "--digest") == 0) {
      digest = true;
    } else if (!CollectFiles(argv[i], &files)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 2;
  }
  long runs = 0;
  for (const std::string& file : files) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, &bytes)) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 2;
    }
    if (!withOptions) {
      Run(file, bytes, digest);
      ++runs;
      continue;
    }
    for (uint8_t option = 0; option < 3; ++option) {
      std::vector<uint8_t> withOption(bytes);
      withOption.push_back(option);
      Run(file + " +" + std::to_string(option), withOption, digest);
      ++runs;
    }
  }
  std::fprintf(stderr, "replayed %ld inputs from %zu files\n", runs, files.size());
  return 0;
}
