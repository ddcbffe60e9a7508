// The module's entry points against a recording API library: what they hand
// AddImageFilter, RemoveImageFilter and initModuleEx, and what they return.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ApiProbe.h"
#include "ModuleLoader.h"

namespace {

// An export of a loaded module, as the type T.
template <typename T>
T Symbol(void* module, const char* name) {
  return reinterpret_cast<T>(ModuleExport(module, name));
}

class ModuleProbeTest : public testing::Test {
 protected:
  // The probe enters the global scope first; the module, loaded after it,
  // binds its imports and its call of initModuleEx to the probe.
  void SetUp() override {
    std::string error;
    m_pProbe = OpenModule(VX_PROBE_FILE, &error, ModuleSymbols::kGlobal);
    ASSERT_NE(m_pProbe, nullptr) << error;
    m_pModule = OpenModule(VX_MODULE_FILE, &error);
    ASSERT_NE(m_pModule, nullptr) << error;
    m_Reset = Symbol<PROBE_RESET>(m_pProbe, "ProbeReset");
    m_Record = Symbol<PROBE_RECORD_SEEN>(m_pProbe, "ProbeRecordSeen");
    auto forward = Symbol<PROBE_FORWARD_INIT_MODULE_EX>(m_pProbe, "ProbeForwardInitModuleEx");
    m_InitModule = Symbol<VX_INIT_MODULE>(m_pModule, "initModule");
    m_InitModuleEx = Symbol<VX_INIT_MODULE_EX>(m_pModule, "initModuleEx");
    m_QuitModule = Symbol<VX_QUIT_MODULE>(m_pModule, "quitModule");
    ASSERT_TRUE(m_Reset && m_Record && forward && m_InitModule && m_InitModuleEx && m_QuitModule);
    // Looked up in the module, the name gives the module's own definition.
    ASSERT_NE(m_InitModuleEx, Symbol<VX_INIT_MODULE_EX>(m_pProbe, "initModuleEx"));
    forward(m_InitModuleEx);
    m_Reset(1, 1);
  }
  void TearDown() override {
    if (m_pModule != nullptr) CloseModule(m_pModule);
    if (m_pProbe != nullptr) CloseModule(m_pProbe);
  }

  void* m_pProbe = nullptr;
  void* m_pModule = nullptr;
  PROBE_RESET m_Reset = nullptr;
  PROBE_RECORD_SEEN m_Record = nullptr;
  VX_INIT_MODULE m_InitModule = nullptr;
  VX_INIT_MODULE_EX m_InitModuleEx = nullptr;
  VX_QUIT_MODULE m_QuitModule = nullptr;
};

// The record is exactly as long as the value the module reads, so that the
// sanitizers see any read past it; every other byte is set, so that a read of
// the wrong place shows.
TEST_F(ModuleProbeTest, InitModulePassesOnTheValueAtOffset136) {
  const size_t size = VX_SHELL_RECORD_VALUE_OFFSET + 4;
  std::unique_ptr<uint8_t[]> record(new uint8_t[size]);
  std::memset(record.get(), 0xEE, size);
  const uint32_t value = 0xA1B2C3D4;
  std::memcpy(record.get() + VX_SHELL_RECORD_VALUE_OFFSET, &value, sizeof value);

  EXPECT_EQ(m_InitModule(7, -9, record.get()), 0);
  const ProbeRecord& seen = *m_Record();
  EXPECT_EQ(seen.initModuleExCalls, 1);
  EXPECT_EQ(seen.initModuleExArgs[0], 7);
  EXPECT_EQ(seen.initModuleExArgs[1], -9);
  EXPECT_EQ(static_cast<uint32_t>(seen.initModuleExArgs[2]), value);
  EXPECT_EQ(seen.addCalls, 1);
  EXPECT_STREQ(seen.addExtension, "png");
  EXPECT_NE(seen.addFilter, nullptr);
}

// Whatever AddImageFilter reports, starting the module gives 0.
TEST_F(ModuleProbeTest, InitModuleExReturnsZeroWhateverAddReturns) {
  for (const int32_t addResult : {1, 0, -1}) {
    SCOPED_TRACE(addResult);
    m_Reset(addResult, 1);
    EXPECT_EQ(m_InitModuleEx(1, 2, 3), 0);
    EXPECT_EQ(m_Record()->addCalls, 1);
    EXPECT_STREQ(m_Record()->addExtension, "png");
  }
}

// Stopping removes the same pair that starting added and hands back what
// RemoveImageFilter returned.
TEST_F(ModuleProbeTest, QuitModuleReturnsWhatRemoveReturned) {
  for (const int32_t removeResult : {1, 0, -1, 0x7FFFFFFF, INT32_MIN}) {
    SCOPED_TRACE(removeResult);
    m_Reset(1, removeResult);
    m_InitModuleEx(0, 0, 0);
    const VX_IMAGE_FILTER added = m_Record()->addFilter;
    EXPECT_EQ(m_QuitModule(), removeResult);
    EXPECT_EQ(m_Record()->removeCalls, 1);
    EXPECT_STREQ(m_Record()->removeExtension, "png");
    EXPECT_EQ(m_Record()->removeFilter, added);
  }
}

}  // namespace
