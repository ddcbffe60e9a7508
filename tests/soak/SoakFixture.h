// What the soak and the exhaustion tests share: the module loaded as the
// shell host loads it, with the set of inputs and what each gave the first
// time; one filter call as the shell makes it; and what a process holds that
// a decode could leave behind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilterCall.h"
#include "ModuleHost.h"
#include "SoakInputs.h"
#include "Win32Api.h"
#include "support/DecodeOutcome.h"
#include "support/HeapCounter.h"
#include "support/PictureDigest.h"
#include "support/TempDir.h"
#include "support/TestHost.h"
#include "support/posix/ProcessMaps.h"
#include "vxapi.h"

namespace soak {

// What the filter made of a file: its failure, or its section's size and a
// digest of every pixel byte. Its output, for the heap bound, is the
// picture's storage: the section's pixels and the image's line table, one
// row pointer for every row.
struct Result : DecodeOutcome {
  int64_t pixelBytes = 0;
  int64_t outputBytes = 0;
};

// What one filter call gave (VxCallImageFilter's values); deletes the
// bitmap it returned.
inline Result ResultOf(const FilterResult& call) {
  Result result;
  if (call.outcome != VX_FILTER_DECODED) {
    result.code = call.outcome == VX_FILTER_FAILED ? call.code : -3;
    result.text = call.outcome == VX_FILTER_FAILED ? call.text : "an exception of another type";
    return result;
  }
  DIBSECTION section;
  if (GetObjectA(call.bitmap, sizeof section, &section) != static_cast<int>(sizeof section)) {
    result.code = -2;
    result.text = "not a DIB section";
  } else {
    result.width = section.dsBmih.biWidth;
    result.height = section.dsBmih.biHeight;
    result.pixelBytes = section.dsBmih.biSizeImage;
    result.outputBytes =
        result.pixelBytes + int64_t{section.dsBmih.biHeight} * int64_t{sizeof(uint8_t*)};
    result.digest = DigestBytes(static_cast<const uint8_t*>(section.dsBm.bmBits),
                                static_cast<size_t>(result.pixelBytes));
  }
  DeleteObject(call.bitmap);
  return result;
}

// Calls the filter as the shell does and deletes the bitmap it returns.
inline Result Load(VX_IMAGE_FILTER filter, const std::string& path) {
  return ResultOf(CallImageFilter(filter, path.c_str()));
}

// What a process holds that a decode could leave behind.
struct Resources {
  int64_t heap;
  int descriptors;
  int mappings;
  DWORD gdiObjects;
};

// Every mapping of the process when everything is asked for and the heap is
// ours (see CHeapCounter::Exact); otherwise only the views of files below
// folder. Threads make the C library map stacks and arenas it keeps as it sees fit.
inline int MappingCount(const std::string& folder, bool everything) {
  return testhost::MappingsNaming(everything && CHeapCounter::Exact() ? "" : folder).count;
}

inline Resources Snapshot(const std::string& folder, bool everyMapping = true) {
  return {CHeapCounter::InUse(), testhost::OpenHandleCount(), MappingCount(folder, everyMapping),
          GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)};
}

inline void ExpectUnchanged(const Resources& before, const Resources& after) {
  EXPECT_EQ(after.heap, before.heap) << "bytes of heap in use";
  EXPECT_EQ(after.descriptors, before.descriptors) << "open descriptors";
  EXPECT_EQ(after.mappings, before.mappings) << "mappings";
  EXPECT_EQ(after.gdiObjects, before.gdiObjects) << "live GDI objects";
}

// The module loaded through the shell host's own loading path, with the set
// of inputs and what each gave the first time.
class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_Host.Load(VX_MODULE_FILE, &error)) << error;
    m_Filter = FindImageFilter("png");
    ASSERT_NE(m_Filter, nullptr);
    m_Inputs = soak::WriteInputs(m_Dir);
    for (const soak::Input& input : m_Inputs) {
      m_Expected.push_back(Load(m_Filter, input.path));
      if (input.code != soak::kUnchecked) {
        EXPECT_EQ(m_Expected.back().code, input.code)
            << input.name << ": " << Describe(m_Expected.back());
      }
    }
    for (const soak::Input& input : m_Inputs) Load(m_Filter, input.path);  // warm-up
  }

  TempDir m_Dir;
  CModuleHost m_Host{0};
  VX_IMAGE_FILTER m_Filter = nullptr;
  std::vector<soak::Input> m_Inputs;
  std::vector<Result> m_Expected;
};

}  // namespace soak
