// CImageDecoder: the decoding protocol, failures and the trace log.
#include "ImageDecoder.h"

#include <cstdio>
#include <memory>
#include <new>

#include "CriticalSection.h"
#include "InputSource.h"
#include "TextCopy.h"
#include "TextException.h"

std::atomic<int32_t> CImageDecoder::s_TraceLevel{0};
std::atomic<char*> CImageDecoder::s_pTraceFile{nullptr};

namespace {
CCriticalSection g_traceLock;  // guards the trace file name's lifetime and the writes

// Replaces the trace file name; the old one is released.
void ReplaceTraceFile(char* name) {
  const CCriticalSection::CHold hold(g_traceLock);
  delete[] CImageDecoder::s_pTraceFile.exchange(name);
}
}  // namespace

CImageDecoder::CImageDecoder()
    : m_pSource(nullptr), m_pImage(nullptr), m_DestBpp(0), m_bDecoding(0) {}

CImageDecoder::~CImageDecoder() {
  // Usually there is no name to release; then nothing is locked or written.
  if (s_pTraceFile.load() != nullptr) ReplaceTraceFile(nullptr);
}

void CImageDecoder::DecodeFile(const char* path, CBitmapImage* image, int32_t bitsPerPixel) {
  // The banner is formatted only when it would be written.
  if (s_TraceLevel.load() >= 1 && s_pTraceFile.load() != nullptr) {
    char banner[kMessageBufferSize];
    std::snprintf(banner, sizeof banner, "--- Decoding file %s. ---\n", path);
    LogTrace(1, banner);
  }

  try {
    // The source's destructor releases whatever is still open when a failure
    // leaves this block.
    std::unique_ptr<CMappedFileSource> source(new CMappedFileSource);
    const int32_t result = source->Open(path);
    if (result != 0) {
      char message[kMessageBufferSize];
      std::snprintf(message, sizeof message, kOpeningFailedFormat, path);
      FailDecode(result, message);
    }
    Decode(source.get(), image, bitsPerPixel);
    source->Close();
  } catch (const std::bad_alloc&) {
    FailOutOfMemory();
  }
}

void CImageDecoder::Decode(CInputSource* source, CBitmapImage* image, int32_t bitsPerPixel) {
  m_pImage = image;
  m_pSource = source;
  m_pPalette.reset();
  m_DestBpp = bitsPerPixel;
  m_bDecoding = 1;
  // Whatever DecodeContent does, the work colour table is released and the
  // decoder is no longer decoding when this function is left.
  struct EndOfDecode {
    CImageDecoder* decoder;
    ~EndOfDecode() {
      decoder->m_bDecoding = 0;
      decoder->m_pPalette.reset();
    }
  } end{this};
  try {
    DecodeContent();
  } catch (const std::bad_alloc&) {
    FailOutOfMemory();
  }
}

void CImageDecoder::DecodeContent() {}

int32_t CImageDecoder::ChooseDestBpp(int32_t sourceBpp) {
  if (m_DestBpp == 0) m_DestBpp = sourceBpp > 8 ? 32 : 8;
  return m_DestBpp;
}

void CImageDecoder::LogTrace(int32_t level, const char* text) {
  if (level > s_TraceLevel.load() || s_pTraceFile.load() == nullptr) return;
  const CCriticalSection::CHold hold(g_traceLock);
  const char* name = s_pTraceFile.load();
  if (name == nullptr) return;
  std::FILE* file = std::fopen(name, "a+t");
  if (file == nullptr) return;  // a trace that cannot be written is dropped
  std::fputs(text, file);
  std::fclose(file);
}

void CImageDecoder::FailDecode(int32_t code, const char* text) {
  char message[kMessageBufferSize];
  std::snprintf(message, sizeof message, kDecoderErrorFormat, text);
  LogTrace(0, message);
  throw CTextException(code, message);
}

void CImageDecoder::FailOutOfMemory() {
  LogTrace(0, kOutOfMemoryText);
  throw CTextException(DERR_NO_MEMORY, kOutOfMemoryText);
}

void CImageDecoder::SetTraceSettings(int32_t level, const char* file) {
  s_TraceLevel.store(level);
  ReplaceTraceFile(file != nullptr ? CopyText(file) : nullptr);
}
