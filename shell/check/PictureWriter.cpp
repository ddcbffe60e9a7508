// CPictureWriter: batches of pictures, each written on a thread of its own.
#include "PictureWriter.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "SectionWriter.h"

namespace {

constexpr size_t kBatchPictures = 256;

}  // namespace

CPictureWriter::~CPictureWriter() {
  std::string ignored;
  for (Writer& writer : m_Writers) Wait(writer, &ignored);
}

bool CPictureWriter::Add(const DIBSECTION& section, const std::string& path, std::string* error) {
  const int32_t width = section.dsBmih.biWidth;
  const int32_t height = section.dsBmih.biHeight;
  // A 32-bit section's rows have no padding: its pixels are one block.
  const size_t bytes = size_t{static_cast<uint32_t>(width)} * 4 * std::abs(height);
  const bool full =
      m_Filling.pixels.size() + bytes > kBatchBytes || m_Filling.pictures.size() == kBatchPictures;
  if (full && !HandOver(error)) return false;
  const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
  m_Filling.pictures.push_back({path, width, height, m_Filling.pixels.size()});
  m_Filling.pixels.insert(m_Filling.pixels.end(), bits, bits + bytes);
  return true;
}

bool CPictureWriter::Finish(std::string* error) {
  if (!HandOver(error)) return false;
  for (Writer& writer : m_Writers) {
    if (!Wait(writer, error)) return false;
  }
  return true;
}

// Gives the batch filled to the next writer once its batch is done, and
// starts its thread (or writes it on this one when no thread can start).
bool CPictureWriter::HandOver(std::string* error) {
  Writer& writer = m_Writers[m_Next];
  if (!Wait(writer, error)) return false;
  if (m_Filling.pictures.empty()) return true;
  std::swap(writer.batch, m_Filling);
  m_Filling.pixels.clear();
  m_Filling.pixels.reserve(kBatchBytes);
  m_Filling.pictures.clear();
  writer.thread = CreateThread(nullptr, 0, &CPictureWriter::Run, &writer.batch, 0, nullptr);
  if (writer.thread == nullptr) Write(&writer.batch);
  m_Next = (m_Next + 1) % kWriters;
  return true;
}

bool CPictureWriter::Wait(Writer& writer, std::string* error) {
  if (writer.thread != nullptr) {
    WaitForSingleObject(writer.thread, INFINITE);
    CloseHandle(writer.thread);
    writer.thread = nullptr;
  }
  if (writer.batch.error.empty()) return true;
  *error = writer.batch.error;
  return false;
}

DWORD WINAPI CPictureWriter::Run(LPVOID batch) {
  Write(static_cast<Batch*>(batch));
  return 0;
}

void CPictureWriter::Write(Batch* batch) {
  try {
    for (const Picture& picture : batch->pictures) {
      DIBSECTION section{};
      section.dsBm.bmBits = batch->pixels.data() + picture.offset;
      section.dsBm.bmWidthBytes = picture.width * 4;
      section.dsBmih.biWidth = picture.width;
      section.dsBmih.biHeight = picture.height;
      section.dsBmih.biBitCount = 32;
      std::string reason;
      if (!WriteSectionAsPng(section, picture.path, &reason, PngEffort::Fast)) {
        batch->error = picture.path + ": cannot write: " + reason;
        return;
      }
    }
  } catch (const std::exception& e) {  // nothing may leave the thread
    batch->error = std::string("cannot write the pictures: ") + e.what();
  }
}
