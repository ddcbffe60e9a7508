// The module's dynamic symbol table as the ELF toolchain's symbol lister
// shows it: the three entry points exported, the shell's API and the platform
// imported.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// The names nm -D lists for the module with the given options.
std::set<std::string> ModuleSymbols(const std::string& options) {
  const std::string command = "nm -D " + options + " '" VX_MODULE_FILE "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string field, last;
    while (fields >> field) last = field;
    // Imports carry a version ("png_error@PNG16_0"); the name is what matters.
    names.insert(last.substr(0, last.find('@')));
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return names;
}

TEST(ModuleExports, ExactlyTheThreeEntryPoints) {
  const std::set<std::string> expected = {"initModule", "initModuleEx", "quitModule"};
  EXPECT_EQ(ModuleSymbols("--defined-only"), expected);
}

// The filter table comes from the shell's API library, and the platform
// services from the shared platform library, not from copies inside.
TEST(ModuleExports, ImportsTheShellApiAndThePlatform) {
  const std::set<std::string> imports = ModuleSymbols("--undefined-only");
  for (const char* name : {"AddImageFilter", "RemoveImageFilter", "CreateDIBSection",
                           "DeleteObject", "CreateFileA", "MapViewOfFile"}) {
    EXPECT_EQ(imports.count(name), 1u) << name;
  }
}

}  // namespace
