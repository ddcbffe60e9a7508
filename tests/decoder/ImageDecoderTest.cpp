// The decoding protocol, the destination-depth rule, failures and the trace log.
#include <gtest/gtest.h>

#include <string>

#include "ImageDecoder.h"
#include "InputSource.h"
#include "TextException.h"
#include "support/DecoderErrorText.h"
#include "support/OpenFile.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

namespace {

// A decoder whose content step builds the work colour table, records what
// Decode bound, and fails on request.
class ProbeDecoder : public CImageDecoder {
 public:
  // Tested after the table is allocated, so a requested failure throws while m_pPalette is set and
  // Decode has something to release.
  bool fail = false;
  bool sawPaletteAtStart = false;
  // The -1 in these three fields marks a value not yet recorded. The test expects 8, 1 and 8, so a
  // content step that never ran shows up.
  int32_t destBppSeen = -1;
  int32_t decodingSeen = -1;
  int32_t firstByte = -1;

 protected:
  void DecodeContent() override {
    // Must come before the reset below, otherwise it would see this run's own table and not one
    // left by an earlier Decode.
    sawPaletteAtStart = m_pPalette != nullptr;
    destBppSeen = m_DestBpp;
    decodingSeen = m_bDecoding;
    // ReadBytes throws when asked for more than is left, so an exhausted source is skipped and
    // firstByte keeps its former value.
    if (m_pSource->BytesLeft() > 0) firstByte = *m_pSource->ReadBytes(1);
    m_pPalette.reset(new uint8_t[kPaletteBytes]);
    if (fail) FailDecode(DERR_FORMAT, "probe failure");
  }
};

struct TraceFile {
  TempDir dir;
  // Declared after dir because its initializer uses dir. The destructor body runs before either
  // member is destroyed, so the trace settings let go of path.c_str() while the string still
  // exists.
  std::string path = dir.File("trace.log");
  explicit TraceFile(int32_t level) { CImageDecoder::SetTraceSettings(level, path.c_str()); }
  ~TraceFile() { CImageDecoder::SetTraceSettings(0, nullptr); }
  std::string Text() const { return ReadTextLines(path); }
};

// Returns a copy of the exception that DecodeFile throws, for the caller to check. If nothing is
// thrown, the test is marked as failed and a code of 0 with an empty text comes back, since a
// value must be returned.
CTextException DecodeFileFailure(const std::string& path) {
  ProbeDecoder decoder;
  try {
    // The image may be null here because the probe's DecodeContent never uses one.
    decoder.DecodeFile(path.c_str(), nullptr, 32);
  } catch (const CTextException& e) {
    return e;
  }
  ADD_FAILURE() << "DecodeFile of " << path << " did not fail";
  return CTextException(0, "");
}

TEST(ImageDecoder, FailDecodeWrapsTheTextAndCarriesTheCode) {
  try {
    CImageDecoder::FailDecode(DERR_UNRECOGNISED, kUnknownFileTypeText);
    // Reached only if FailDecode returns. FAIL records the failure and leaves the test by a
    // return, so the handler below does not see it.
    FAIL();
  } catch (const CTextException& e) {
    EXPECT_EQ(e.GetCode(), DERR_UNRECOGNISED);
    EXPECT_STREQ(e.GetText(), "Decoder error: Unknown file type.\n");
  }
}

TEST(ImageDecoder, OutOfMemoryIsWrappedAsFailDecodeWrapsATextOfItsOwn) {
  try {
    CImageDecoder::FailOutOfMemory();
  } catch (const CTextException& e) {
    EXPECT_EQ(e.GetCode(), DERR_NO_MEMORY);
    EXPECT_STREQ(e.GetText(), "Decoder error: Out of memory.\n");
  }
}

TEST(ImageDecoder, ChooseDestBppSettlesOnlyAnAutomaticDepth) {
  struct Case {
    // Only a requested depth of 0 is automatic: sources up to 8 bits, even -5, settle on 8 and
    // deeper ones on 32, so 9 gives 32. Other requests stay as they are, even 13, which is no
    // usual depth.
    int32_t requested, source, settled;
  } cases[] = {{0, 8, 8},   {0, 1, 8},   {0, -5, 8},  {0, 9, 32}, {0, 16, 32},
               {0, 24, 32}, {0, 32, 32}, {32, 1, 32}, {8, 24, 8}, {13, 32, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requested << " for " << c.source);
    // ChooseDestBpp stores its answer in m_DestBpp, so each case starts with a decoder of its own.
    ProbeDecoder decoder;
    decoder.m_DestBpp = c.requested;
    EXPECT_EQ(decoder.ChooseDestBpp(c.source), c.settled);
    EXPECT_EQ(decoder.m_DestBpp, c.settled);
  }
}

TEST(ImageDecoder, DecodeBindsItsArgumentsAndReleasesThePaletteOnEveryPath) {
  const uint8_t bytes[] = {7, 8, 9};
  CInputSource source;
  source.Attach("memory", bytes, 3);
  source.ReadBytes(1);  // decoding starts wherever the cursor stands
  ProbeDecoder decoder;
  decoder.Decode(&source, nullptr, 8);
  EXPECT_EQ(decoder.destBppSeen, 8);
  EXPECT_EQ(decoder.decodingSeen, 1);
  // The byte 7 was consumed before Decode, so the content step gets the second byte, 8. A Decode
  // that rewound the source would give 7.
  EXPECT_EQ(decoder.firstByte, 8);
  EXPECT_EQ(decoder.m_pPalette, nullptr);
  EXPECT_EQ(decoder.m_bDecoding, 0);

  // The same decoder is used again, so that anything the successful run left behind would show in
  // the failing one.
  decoder.fail = true;
  EXPECT_THROW(decoder.Decode(&source, nullptr, 32), CTextException);
  EXPECT_FALSE(decoder.sawPaletteAtStart);  // a second Decode starts without a table
  EXPECT_EQ(decoder.m_pPalette, nullptr);   // and the failed one released its own
  EXPECT_EQ(decoder.m_bDecoding, 0);
}

TEST(ImageDecoder, OpenFailuresNameThePathWithTheirCode) {
  TempDir dir;
  dir.Write("empty", "");
  const std::string writerPath = dir.Write("held", "BM");
  // Held until after the loop. Closed sooner, the file would open, and the probe accepts whatever
  // bytes it holds, so the expected failure would not come.
  HANDLE writer = OpenForWriting(writerPath);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  struct Case {
    std::string path;
    int32_t code;
  } cases[] = {
      {dir.File("no-folder/x.png"), DERR_NO_PATH},
      {dir.File("missing.png"), DERR_OPEN_FAILED},
      {writerPath, DERR_FILE_ACCESS},         // sharing violation
      {dir.Path(), DERR_FILE_ACCESS},         // a folder cannot be read as a file
      {dir.File("empty"), DERR_FILE_ACCESS},  // an empty file cannot be mapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const CTextException e = DecodeFileFailure(c.path);
    EXPECT_EQ(e.GetCode(), c.code);
    // The whole text is compared, so the path must appear uncut. This relies on the temporary
    // folder's path being short enough for the 255-character limit.
    EXPECT_EQ(std::string(e.GetText()), "Decoder error: Opening " + c.path + " failed\n");
  }
  CloseHandle(writer);
}

TEST(ImageDecoder, UnreadableFileIsAnAccessFailure) {
  TempDir dir;
  const std::string path = dir.Write("locked", "BM");
  // A process that can read the file regardless would decode it without failing, so the test is
  // skipped there and not failed.
  if (!testhost::RevokeReadAccess(path))
    GTEST_SKIP() << "this process reads every file here (root, or no access lists to narrow)";
  EXPECT_EQ(DecodeFileFailure(path).GetCode(), DERR_FILE_ACCESS);
}

TEST(ImageDecoder, MessagesOfLongPathsAreCutAt255Characters) {
  TempDir dir;
  // The text before the path takes 23 characters, which leaves 232 of the 255 for the path. A name
  // of 300 therefore puts the cut inside the path, and the closing " failed" and newline are lost.
  const std::string path = dir.File(std::string(300, 'p'));
  TraceFile trace(3);
  const CTextException e = DecodeFileFailure(path);
  EXPECT_EQ(e.GetCode(), DERR_OPEN_FAILED);
  EXPECT_EQ(std::string(e.GetText()).size(), 255u);
  EXPECT_EQ(e.GetText(), OpeningFailedText(path).substr(0, 255));
  // The banner and the error line, each cut to 255 characters.
  EXPECT_EQ(trace.Text().size(), 2 * 255u);
}

TEST(ImageDecoder, TraceLevelsDecideWhatIsWritten) {
  TempDir dir;
  const std::string data = dir.Write("data", "xyz");
  const std::string banner = "--- Decoding file " + data + ". ---\n";
  const std::string failure = DecoderErrorText("probe failure");
  struct Case {
    // A message is written when its own level is not above the set one. The failure has level 0,
    // so only -1 silences it; the banner appears from 1 on.
    int32_t level;
    std::string expected;
  } cases[] = {{-1, ""}, {0, failure}, {1, banner + failure}, {3, banner + failure}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // A new trace file in a new folder for each case, so text from the case before cannot add to
    // what is compared.
    TraceFile trace(c.level);
    {
      // Lives in an inner scope so that it is destroyed while the trace file still exists and can
      // be read again below.
      ProbeDecoder decoder;
      decoder.fail = true;
      EXPECT_THROW(decoder.DecodeFile(data.c_str(), nullptr, 32), CTextException);
      EXPECT_EQ(trace.Text(), c.expected);
    }
    // Destroying any decoder drops the trace file name: nothing more is written.
    EXPECT_EQ(CImageDecoder::s_pTraceFile, nullptr);
    // Level 0 would pass the set level in every case but -1, so there only the dropped file name
    // keeps this text out.
    CImageDecoder::LogTrace(0, "after\n");
    EXPECT_EQ(trace.Text(), c.expected);
  }
}

TEST(ImageDecoder, TraceTextIsNeverAFormat) {
  TraceFile trace(2);
  // Used as a format, %s and %n would reach for arguments nobody passed. Level 2 equals the set
  // level and is written, while the level 3 message after it is not.
  CImageDecoder::LogTrace(2, "100% %s %n done\n");
  CImageDecoder::LogTrace(3, "detail\n");
  EXPECT_EQ(trace.Text(), "100% %s %n done\n");
}

TEST(ImageDecoder, TraceFileThatCannotBeOpenedLosesTheMessage) {
  // The log cannot be created in a missing folder. The decoder's own exception must still reach
  // the caller, with the trace text simply lost.
  CImageDecoder::SetTraceSettings(0, "/nonexistent-folder/trace.log");
  EXPECT_THROW(CImageDecoder::FailDecode(DERR_FORMAT, "x"), CTextException);
  // The settings are static and no TraceFile restores them here, so later tests would inherit the
  // bad path without this.
  CImageDecoder::SetTraceSettings(0, nullptr);
}

}  // namespace
