// What the fault tests share: decoding a file as the image filter does, small
// files to decode, and running a step in a child process under a deadline.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AutoDecoder.h"
#include "DibSectionImage.h"
#include "InputSource.h"
#include "TextException.h"
#include "support/BmpFile.h"
#include "support/DecodeOutcome.h"
#include "support/PictureDigest.h"

namespace faults {

using Outcome = DecodeOutcome;

// Decodes from an open source, or the file at path, at 32 bits into a DIB
// section, as the image filter does; the section is deleted afterwards.
inline Outcome Decode(const std::function<void(CAutoDecoder&, CDibSectionImage&)>& run) {
  CAutoDecoder decoder;
  CDibSectionImage image;
  return OutcomeOf(image, [&] { run(decoder, image); });
}

inline Outcome DecodePath(const std::string& path) {
  return Decode([&](CAutoDecoder& d, CDibSectionImage& i) { d.DecodeFile(path.c_str(), &i, 32); });
}

inline Outcome DecodeSource(CInputSource* source) {
  return Decode([&](CAutoDecoder& d, CDibSectionImage& i) { d.Decode(source, &i, 32); });
}

// An uncompressed Windows bitmap of the given depth (1, 8 or 24) whose pixel
// bytes are seed-dependent; 1- and 8-bit files carry a two-colour table.
inline std::vector<uint8_t> Bitmap(uint16_t bits, int32_t width, int32_t height, uint8_t seed = 1) {
  const uint32_t entries = bits <= 8 ? 2 : 0;
  const int64_t pixels = DibPixelBytes(width, height, bits);
  std::vector<uint8_t> data(static_cast<size_t>(pixels));
  for (int64_t i = 0; i < pixels; ++i) data[i] = static_cast<uint8_t>(i * 7 + seed);
  if (bits == 8)
    for (uint8_t& index : data) index &= 1;
  return BmpFile(bits, width, height)
      .SizeImage(static_cast<uint32_t>(pixels))
      .PelsPerMeter(0)
      .ClrUsed(entries)
      .Table(entries ? Bytes{0, 0, 0, 0, 255, 255, 255, 0} : Bytes{})
      .Data(data)
      .Bytes();
}

// A 24-bit bitmap larger than the files a source reads into memory, so that
// its source maps it.
inline std::vector<uint8_t> MappedBitmap() {
  constexpr int32_t kWidth = 64;  // rows of 192 bytes, no padding
  return Bitmap(24, kWidth, CMappedFileSource::kReadLimit / (kWidth * 3) + 1);
}

// Kills and reaps a child process when the test leaves its scope, on every
// path out of it.
struct KillOnExit {
  pid_t pid;
  ~KillOnExit() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// Runs step in a child process and returns what it returned (0 to 255), or
// -1 when it crashed or had not finished after seconds (it is killed then).
inline int RunWithDeadline(const std::function<int()>& step, int seconds) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const uint8_t result = static_cast<uint8_t>(step());
    (void)!write(channel[1], &result, 1);
    _exit(0);
  }
  close(channel[1]);
  pollfd ready = {channel[0], POLLIN, 0};
  uint8_t result = 0;
  const bool answered =
      child > 0 && poll(&ready, 1, seconds * 1000) == 1 && read(channel[0], &result, 1) == 1;
  close(channel[0]);
  if (child > 0) {
    if (!answered) kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return answered ? result : -1;
}

}  // namespace faults
