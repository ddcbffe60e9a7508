// Memory running out anywhere in a decode: the allocation-failure sweep.
// For each of the soak's own inputs, allocation k of one filter call fails
// (once, or from then on) for k = 1, 2, ... until the decode no longer
// reaches k. Every call must end in the bitmap an unhindered decode gives or
// a CTextException that says memory ran out, and leave heap, descriptors,
// mappings and GDI objects as they were. The allocations are counted through
// support/AllocationSeam.h: malloc (in a plain build) or operator new (under
// a sanitizer), and the platform's calls that obtain memory or a mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoakFixture.h"
#include "TextException.h"
#include "support/AllocationSeam.h"
#include "support/DecoderErrorText.h"

namespace {

class Exhaustion : public soak::Soak {};

// The filter called with allocation k failing, and how many allocations the
// call made before it ended; the counter is disarmed before anything of the
// result is copied, so the host side allocates freely.
struct FailedCall {
  FilterResult call;
  int64_t counted;
};

FailedCall CallWithFailure(VX_IMAGE_FILTER filter, const std::string& path, int64_t k,
                           bool persistent) {
  char text[kMessageBufferSize] = {};
  FailedCall failed{};
  CHeapCounter::FailFrom(k, persistent);
  failed.call.outcome = VxCallImageFilter(filter, 0, path.c_str(), &failed.call.bitmap,
                                          &failed.call.code, text, sizeof text);
  failed.counted = CHeapCounter::Counted();
  CHeapCounter::FailFrom(0, false);
  failed.call.text = text;
  return failed;
}

bool MentionsMemory(const std::string& text) {
  return text.find("memory") != std::string::npos || text.find("Memory") != std::string::npos;
}

// Whether a failure is one that running out of memory may bring: the
// module's own, libpng's (code 2 with its text), or a mapping or view that
// could not be made (code 5, the open failure's text).
bool IsExhaustion(const FilterResult& call, const std::string& path) {
  switch (call.code) {
    case DERR_NO_MEMORY:
      return call.text == kOutOfMemoryText || call.text == kBitmapNoMemoryText ||
             call.text == kSectionNoMemoryText;
    case DERR_FORMAT:
      return MentionsMemory(call.text);
    case DERR_FILE_ACCESS:
      return call.text == OpeningFailedText(path);
    default:
      return false;
  }
}

// One call with allocation k failing, checked against the unhindered
// decode's outcome. Returns whether the call reached allocation k; counts
// the calls that ended in a memory failure.
bool CallAndCheck(VX_IMAGE_FILTER filter, const soak::Input& input, const soak::Result& expected,
                  int64_t k, bool persistent, int64_t* memoryFailures) {
  const FailedCall failed = CallWithFailure(filter, input.path, k, persistent);
  const bool reached = failed.counted >= k;
  const FilterResult& call = failed.call;
  const bool isExhaustion = call.outcome == VX_FILTER_FAILED && IsExhaustion(call, input.path);
  const soak::Result result = soak::ResultOf(call);
  if (result == expected) return reached;
  ++*memoryFailures;
  EXPECT_TRUE(reached && isExhaustion)
      << "k = " << k << " of " << failed.counted << ": " << Describe(result);
  return reached;
}

TEST_F(Exhaustion, AnyAllocationFailingEndsInThePictureOrAMemoryFailureAndLeavesNothing) {
  if (!seam::CountsMalloc())
    std::printf("exhaustion: operator new and the platform counted; libpng's blocks are not\n");
  int64_t calls = 0, memoryFailures = 0;
  for (size_t i = 0; i < m_Inputs.size(); ++i) {
    const soak::Input& input = m_Inputs[i];
    if (input.code == soak::kUnchecked) continue;  // the corpus: the soak covers it
    for (bool persistent : {false, true}) {
      SCOPED_TRACE(input.name + (persistent ? ", every allocation from k on" : ", allocation k"));
      for (int64_t k = 1;; ++k) {
        const soak::Resources before = soak::Snapshot(m_Dir.Path());
        const bool reached =
            CallAndCheck(m_Filter, input, m_Expected[i], k, persistent, &memoryFailures);
        ++calls;
        soak::ExpectUnchanged(before, soak::Snapshot(m_Dir.Path()));
        if (HasFailure()) {
          ADD_FAILURE() << "at k = " << k;
          return;
        }
        if (!reached) break;
      }
    }
  }
  std::printf("exhaustion: %lld calls, %lld ended in a memory failure\n",
              static_cast<long long>(calls), static_cast<long long>(memoryFailures));
}

}  // namespace
