// CPictureWriter: writes the check report's pictures as PNG files (fast:
// PngEffort::Fast) on threads of their own while the check decodes the next
// ones, so that a run with a report takes little longer than one without
// (compressing a picture takes longer than decoding it). Each picture's
// pixels are copied into a batch and its bitmap can go at once; a full
// batch (a few MB) is handed to a thread of its own, at most two at a time:
// the third waits for the first to be done. A picture that cannot be
// written ends its batch's writing, and the next call says why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Win32Api.h"

class CPictureWriter {
 public:
  // A batch holds at most this many bytes of pixels (or a few hundred
  // pictures; a larger picture is a batch of its own): large enough that
  // starting its thread costs nothing beside it, small enough to hold
  // three.
  static constexpr size_t kBatchBytes = 2 << 20;
  // The batches written at once, each by a thread.
  static constexpr size_t kWriters = 2;

  CPictureWriter() = default;
  // Waits for the batches being written.
  ~CPictureWriter();
  CPictureWriter(const CPictureWriter&) = delete;
  CPictureWriter& operator=(const CPictureWriter&) = delete;

  // Takes a copy of the 32-bit section's pixels to write to path. Returns
  // false with the reason when a picture of an earlier batch could not be
  // written.
  bool Add(const DIBSECTION& section, const std::string& path, std::string* error);
  // Writes the pictures not written yet and waits for them. Returns false
  // with the reason when one could not be written.
  bool Finish(std::string* error);

 private:
  struct Picture {
    std::string path;
    int32_t width;
    int32_t height;  // as the section's: positive when its first row is the bottom one
    size_t offset;   // of its rows in the batch's pixels
  };
  struct Batch {
    std::vector<uint8_t> pixels;
    std::vector<Picture> pictures;
    std::string error;  // why the batch's writing ended early; empty: it did not
  };
  // A batch handed over, and the thread writing it (null: none).
  struct Writer {
    Batch batch;
    HANDLE thread = nullptr;
  };

  bool HandOver(std::string* error);
  bool Wait(Writer& writer, std::string* error);
  static DWORD WINAPI Run(LPVOID batch);
  static void Write(Batch* batch);

  Batch m_Filling;
  Writer m_Writers[kWriters];
  size_t m_Next = 0;  // the writer the next batch goes to
};
