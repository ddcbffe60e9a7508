// Paths that are not regular files, long and non-ASCII names, and files of
// the sizes at the edges: empty, one byte, and pictures at the storage limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FaultSupport.h"
#include "TextException.h"
#include "support/DecoderErrorText.h"
#include "support/PngFile.h"
#include "support/TempDir.h"

namespace {

using faults::Bitmap;
using faults::DecodePath;
using faults::Outcome;
using faults::RunWithDeadline;

TEST(NotARegularFile, IsRefusedAtOnceWithTheAccessCode) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string fedFifo = dir.File("fed-fifo");
  ASSERT_EQ(mkfifo(fedFifo.c_str(), 0600), 0);
  const std::string socketPath = dir.File("socket");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // A writer that holds the second FIFO open, so that a reader would wait for
  // data forever.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // should the test die, the writer goes with it
    const int fd = open(fedFifo.c_str(), O_WRONLY);
    for (;;) pause();
    (void)fd;
  }
  const faults::KillOnExit stopWriter{writer};

  const std::string cases[] = {
      dir.Path(),   // a folder
      fifo,         // a FIFO nobody writes to
      fedFifo,      // a FIFO with a writer that never writes
      socketPath,   // a listening socket
      "/dev/null",  // devices
      "/dev/zero",
      "/dev/urandom",
      "/proc/self/status",  // a file that reports a size of 0 but reads as text
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    const int code = RunWithDeadline([&] { return DecodePath(path).code; }, 10);
    EXPECT_EQ(code, DERR_FILE_ACCESS) << "-1: the decode hung or crashed";
  }
  const Outcome folder = DecodePath(dir.Path());
  EXPECT_EQ(folder.text, OpeningFailedText(dir.Path()));

  close(listener);
}

// A path of exactly length characters below dir, through folders of at most
// 100 characters each, with the folders made.
std::string LongPath(const TempDir& dir, size_t length) {
  std::string path = dir.Path();
  while (path.size() + 101 < length) {
    path += "/" + std::string(99, 'd');
    mkdir(path.c_str(), 0700);
  }
  path += "/";
  path += std::string(length - path.size() - 4, 'f') + ".bmp";
  return path;
}

TEST(Names, LongAndNonAsciiPathsDecode) {
  TempDir dir;
  const std::string traceFile = dir.File("trace.log");
  const std::string paths[] = {
      LongPath(dir, 300),                          // 300 characters
      dir.File("bild-\xc3\xa4-\xe6\x97\xa5.bmp"),  // UTF-8
      dir.File("raw-\xff\xfe\x80-\x01.bmp"),       // bytes of no character set
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    dir.Write(path.substr(dir.Path().size() + 1), Bitmap(24, 3, 2));
    // The banner holds the path; it is cut to its buffer, never overrun.
    CImageDecoder::SetTraceSettings(1, traceFile.c_str());
    const Outcome outcome = DecodePath(path);
    EXPECT_EQ(outcome.code, 0) << outcome.text;
    EXPECT_EQ(outcome.width, 3);
    EXPECT_EQ(outcome.height, 2);
  }
  CImageDecoder::SetTraceSettings(0, nullptr);
  const std::string trace = ReadText(traceFile);
  EXPECT_EQ(trace.rfind("--- Decoding file ", 0), 0u);
  size_t start = 0;
  for (size_t end; (end = trace.find("--- Decoding", start + 1)) != std::string::npos; start = end)
    EXPECT_LE(end - start, 255u);
}

TEST(Names, MissingPathsReportTheirNameWithinTheMessageBuffer) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"300 characters", LongPath(dir, 300)},
      {"a name over the file system's limit", dir.File(std::string(300, 'n'))},
      {"a path over the system's limit", dir.Path() + "/" + std::string(5000, 'p')},
      {"non-ASCII", dir.File("fehlt-\xc3\xa4\xff.bmp")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = DecodePath(c.path);
    EXPECT_EQ(outcome.code, DERR_OPEN_FAILED);
    const std::string full = OpeningFailedText(c.path);
    if (full.size() <= 255) {
      EXPECT_EQ(outcome.text, full);
    } else {
      EXPECT_EQ(outcome.text, full.substr(0, 255));  // cut, never overrun
    }
  }
}

// An 8-bit grey PNG of width × height, written chunk by chunk (libpng's own
// writer refuses sides above a million), every sample unlike its neighbour.
std::vector<uint8_t> GreyPng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rows;
  rows.reserve((size_t{width} + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);  // filter: none
    for (uint32_t x = 0; x < width; ++x) rows.push_back(static_cast<uint8_t>((x + y) * 13));
  }
  return DeflatedPng(width, height, 8, kGrey, rows);
}

TEST(Sizes, TinyFilesFailWithTheirCodes) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    int32_t code;
  } cases[] = {
      {"empty", "", DERR_FILE_ACCESS},  // an empty file cannot be mapped
      {"one byte B", "B", DERR_UNRECOGNISED},
      {"one byte 0x89", "\x89", DERR_UNRECOGNISED},
      {"one zero byte", std::string(1, '\0'), DERR_UNRECOGNISED},
      {"bitmap signature only", "BM", DERR_FORMAT},
      {"PNG signature's first four bytes", "\x89PNG", DERR_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = DecodePath(dir.Write("tiny", c.bytes));
    EXPECT_EQ(outcome.code, c.code) << outcome.text;
  }
}

TEST(Sizes, PicturesAtTheStorageLimit) {
  // The limit counts the 40-byte header with the pixels, and 32-bit rows
  // grow in steps of 4 bytes, so the smallest excess is 4 bytes.
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t width, height;
    int32_t code;
  } cases[] = {
      {"bitmap 2 x 1048571: exactly 8 MiB with the header", Bitmap(1, 2, 1048571), 2, 1048571, 0},
      {"bitmap 2 x 1048572: one row over", Bitmap(1, 2, 1048572), 2, 1048572, DERR_TOO_LARGE},
      {"bitmap 2097142 x 1: exactly 8 MiB with the header", Bitmap(1, 2097142, 1), 2097142, 1, 0},
      {"bitmap 2097143 x 1: 4 bytes over", Bitmap(1, 2097143, 1), 2097143, 1, DERR_TOO_LARGE},
      {"bitmap 2048 x 1024 x 32: 8 MiB of pixels and the header", Bitmap(32, 2048, 1024), 2048,
       1024, DERR_TOO_LARGE},
      {"png 2 x 1048571: exactly 8 MiB with the header", GreyPng(2, 1048571), 2, 1048571, 0},
      {"png 2 x 1048572: one row over", GreyPng(2, 1048572), 2, 1048572, DERR_TOO_LARGE},
      {"png 2048 x 1024: 8 MiB of pixels and the header", GreyPng(2048, 1024), 2048, 1024,
       DERR_TOO_LARGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = DecodePath(dir.Write("limit", c.bytes));
    EXPECT_EQ(outcome.code, c.code) << outcome.text;
    if (c.code == 0) {
      EXPECT_EQ(outcome.width, c.width);
      EXPECT_EQ(outcome.height, c.height);
    } else {
      EXPECT_EQ(outcome.text, kBitmapTooLargeText);
    }
  }
}

}  // namespace
