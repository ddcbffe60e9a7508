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
#include "TextException.h"

namespace faults {

// What a decode gave: the failure's code and text, or (code 0) the picture's
// size and a digest of its rows.
struct Outcome {
  int32_t code = 0;
  std::string text;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t digest = 0;
};

inline uint32_t DigestRows(const CBitmapImage& image) {
  uint32_t digest = 2166136261u;
  const int64_t stride = vx::DibStride(image.m_Width, image.m_BitsPerPixel);
  for (int32_t y = 0; y < image.m_Height; ++y)
    for (int64_t x = 0; x < stride; ++x) digest = (digest ^ image.m_pLines[y][x]) * 16777619u;
  return digest;
}

// Decodes from an open source, or the file at path, at 32 bits into a DIB
// section, as the image filter does; the section is deleted afterwards.
inline Outcome Decode(const std::function<void(CAutoDecoder&, CDibSectionImage&)>& run) {
  Outcome outcome;
  CAutoDecoder decoder;
  CDibSectionImage image;
  try {
    run(decoder, image);
    outcome.width = image.m_Width;
    outcome.height = image.m_Height;
    outcome.digest = DigestRows(image);
  } catch (const CTextException& e) {
    outcome.code = e.GetCode();
    outcome.text = e.GetText();
  }
  return outcome;
}

inline Outcome DecodePath(const std::string& path) {
  return Decode([&](CAutoDecoder& d, CDibSectionImage& i) { d.DecodeFile(path.c_str(), &i, 32); });
}

inline Outcome DecodeSource(CInputSource* source) {
  return Decode([&](CAutoDecoder& d, CDibSectionImage& i) { d.Decode(source, &i, 32); });
}

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// An uncompressed Windows bitmap of the given depth (1, 8 or 24) whose pixel
// bytes are seed-dependent; 1- and 8-bit files carry a two-colour table.
inline std::vector<uint8_t> Bitmap(uint16_t bits, int32_t width, int32_t height, uint8_t seed = 1) {
  const uint32_t entries = bits <= 8 ? 2 : 0;
  const int64_t stride = vx::DibStride(width, bits);
  const int64_t pixels = stride * height;
  std::vector<uint8_t> out = {'B', 'M'};
  Put32(out, static_cast<uint32_t>(54 + 4 * entries + pixels));  // bfSize
  Put32(out, 0);                                                // bfReserved1, 2
  Put32(out, 54 + 4 * entries);                                 // bfOffBits
  Put32(out, 40);                                               // biSize
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);  // biPlanes
  Put16(out, bits);
  Put32(out, 0);  // biCompression
  Put32(out, static_cast<uint32_t>(pixels));
  Put32(out, 0);  // biXPelsPerMeter
  Put32(out, 0);  // biYPelsPerMeter
  Put32(out, entries);
  Put32(out, 0);  // biClrImportant
  for (uint32_t i = 0; i < entries; ++i) Put32(out, i ? 0xFFFFFF : 0);
  out.reserve(out.size() + static_cast<size_t>(pixels));
  for (int64_t i = 0; i < pixels; ++i) out.push_back(static_cast<uint8_t>(i * 7 + seed));
  if (bits == 8)
    for (size_t i = out.size() - static_cast<size_t>(pixels); i < out.size(); ++i) out[i] &= 1;
  return out;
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
  const bool answered = child > 0 && poll(&ready, 1, seconds * 1000) == 1 &&
                        read(channel[0], &result, 1) == 1;
  close(channel[0]);
  if (child > 0) {
    if (!answered) kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return answered ? result : -1;
}

}  // namespace faults
