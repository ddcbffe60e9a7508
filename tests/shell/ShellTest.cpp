// The host program with the built module: what it prints, writes and exits
// with for decoded, refused and unusable files, and for bad command lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ShellRun.h"
#include "module/Fixtures.h"
#include "support/BytePacking.h"
#include "support/Files.h"

namespace {

using fixtures::Bytes;

// Checks a written 32-bit bitmap: headers of width × height, then the
// section's bytes exactly.
void ExpectBmp(const std::string& path, int width, int height, const Bytes& sectionBytes) {
  const Bytes file = ReadFileBytes(path);
  // The 54 bytes are a 14-byte file header and a 40-byte info header; a 3 x 2 picture at 4 bytes a
  // pixel adds 24, giving 78. This has to be an ASSERT: it leaves the function on a mismatch, so
  // the fixed offsets below are not read from a file that is too short.
  ASSERT_EQ(file.size(), 54 + sectionBytes.size());
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(GetLe32(&file[2]), file.size());  // bfSize
  EXPECT_EQ(GetLe32(&file[10]), 54u);         // bfOffBits
  EXPECT_EQ(GetLe32(&file[14]), 40u);         // biSize
  EXPECT_EQ(GetLe32(&file[18]), static_cast<uint32_t>(width));
  EXPECT_EQ(GetLe32(&file[22]), static_cast<uint32_t>(height));  // positive: bottom-up
  EXPECT_EQ(GetLe16(&file[28]), 32u);                            // biBitCount
  EXPECT_EQ(GetLe32(&file[30]), 0u);                             // BI_RGB
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), sectionBytes);
}

// One run takes two input and output pairs, here the same input twice, so its line is expected
// twice. The output's extension picks the format written.
TEST(Shell, DecodesPngToBmpAndPng) {
  TempDir dir;
  const std::string input = fixtures::WritePng(dir, "picture.png");
  const std::string bmp = dir.File("out.bmp");
  const std::string png = dir.File("out.png");
  const ShellRun run = RunShell(dir, {"decode", input, bmp, input, png});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, input + ": 3 x 2, 32 bpp\n" + input + ": 3 x 2, 32 bpp\n");
  ExpectBmp(bmp, fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngSectionBytes());
  // The sizes start at zero so that a reader that never sets them fails the two checks below.
  int width = 0, height = 0;
  EXPECT_EQ(fixtures::ReadPngRgba(png, &width, &height), fixtures::PngRgba());
  EXPECT_EQ(width, fixtures::kPngWidth);
  EXPECT_EQ(height, fixtures::kPngHeight);
}

// The filter goes by content, not by name.
TEST(Shell, DecodesABitmapNamedPng) {
  TempDir dir;
  const std::string input = dir.Write("bitmap.PNG", fixtures::Bitmap24());
  const std::string output = dir.File("out.bmp");
  const ShellRun run = RunShell(dir, {"decode", input, output});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, input + ": 2 x 2, 32 bpp\n");
  ExpectBmp(output, 2, 2, fixtures::Bitmap24SectionBytes());
}

// The exception thrown in the module is caught by type in the host; the host
// then finds no GDI object alive (it would say so on standard error).
TEST(Shell, ReportsRefusalsWithCodeAndText) {
  TempDir dir;
  for (const fixtures::Refusal& refusal : fixtures::Refusals()) {
    SCOPED_TRACE(refusal.name);
    const std::string name = std::string(refusal.name) + ".png";
    // A missing refusal gets only a path and no file, so the shell meets a name that does not
    // exist.
    const std::string input = refusal.missing ? dir.File(name) : dir.Write(name, refusal.bytes);
    // Every case reuses this path, so the check at the end of the loop also shows that the next
    // case starts without a leftover output.
    const std::string output = dir.File("out.bmp");
    const ShellRun run = RunShell(dir, {"decode", input, output});
    std::string text = fixtures::RefusalText(refusal, input);
    // The shell adds its own line feed after the message, so the one in the text must go first.
    // pop_back needs a text that is not empty.
    text.pop_back();  // the final line feed
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, input + ": error " + std::to_string(refusal.code) + ": " + text + "\n");
    // access returns 0 when the path exists, so any other result means that no output is there.
    EXPECT_NE(access(output.c_str(), F_OK), 0) << "an output was written";
  }
}

// The failing pair comes first, so the second bitmap's line can appear only if the shell went on.
// One failure is enough to make the status 1.
TEST(Shell, KeepsGoingAfterAFailureAndExitsWithOne) {
  TempDir dir;
  const std::string text = dir.Write("text.png", fixtures::Text());
  const std::string picture = fixtures::WritePng(dir, "picture.png");
  const ShellRun run =
      RunShell(dir, {"decode", text, dir.File("a.bmp"), picture, dir.File("b.bmp")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, picture + ": 3 x 2, 32 bpp\n");
  EXPECT_EQ(
      run.err,
      text + ": " + ErrorLine(DERR_UNRECOGNISED, DecoderErrorText(kUnknownFileTypeText)) + "\n");
}

TEST(Shell, FailsClearlyWithoutFilterOrWritableOutput) {
  TempDir dir;
  const std::string picture = fixtures::WritePng(dir, "picture.png");
  // The bytes are those of the valid picture, so only the extension can be the reason for the
  // failure.
  const std::string jpg = dir.Write("picture.jpg", ReadFileBytes(picture));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // part of what it prints on standard error
  };
  const Case cases[] = {
      {"no filter for the extension", {"decode", jpg, dir.File("out.bmp")}, "no image filter"},
      {"no extension",
       {"decode", dir.Write("picture", ReadFileBytes(picture)), dir.File("out.bmp")},
       "no image filter"},
      {"output folder missing", {"decode", picture, dir.File("none/out.bmp")}, "cannot write"},
      {"module missing",
       {"--module", dir.File("none.so"), "decode", picture, dir.File("o.bmp")},
       "cannot load module"},
      {"not a module",
       {"--module", VX_API_FILE, "decode", picture, dir.File("o.bmp")},
       "not a module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellRun run = RunShell(dir, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Only a part of the message is compared; the whole of it is shown when the part is not found.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(Shell, UsageErrorsExitWithTwoAndHelpWithZero) {
  TempDir dir;
  // From the top: no command, no files, an input without output, an odd count of files, an unknown
  // command, an option without its value, and an output extension that is refused. The test
  // creates none of the named files, and status 2 rather than 1 marks the command line as the
  // fault.
  const std::vector<std::string> bad[] = {
      {},
      {"decode"},
      {"decode", "in.png"},
      {"decode", "a.png", "a.bmp", "b.png"},
      {"convert", "a.png", "a.bmp"},
      {"--module"},
      {"decode", "a.png", "a.gif"},
  };
  for (const std::vector<std::string>& args : bad) {
    const ShellRun run = RunShell(dir, args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err, "");
  }
  const ShellRun help = RunShell(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  // With a start position of 0, rfind can match only at the beginning, so this tests for a prefix.
  EXPECT_EQ(help.out.rfind("usage: vxshell", 0), 0u) << help.out;
}

}  // namespace
