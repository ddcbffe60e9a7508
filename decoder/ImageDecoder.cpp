// CImageDecoder: decoding protocol, failures and the trace log.
#include "ImageDecoder.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "InputSource.h"
#include "TextException.h"

int32_t CImageDecoder::s_TraceLevel = 0;
char* CImageDecoder::s_pTraceFile = nullptr;

CImageDecoder::CImageDecoder()
    : m_pSource(nullptr), m_pImage(nullptr), m_pPalette(nullptr), m_DestBpp(0), m_bDecoding(0) {}

CImageDecoder::~CImageDecoder() {
  delete[] s_pTraceFile;
  s_pTraceFile = nullptr;
}

void CImageDecoder::DecodeFile(const char* path, CBitmapImage* image, int32_t bitsPerPixel) {
  char banner[kMessageBufferSize];
  std::snprintf(banner, sizeof banner, "--- Decoding file %s. ---\n", path);
  LogTrace(1, banner);

  // The source's destructor unmaps and closes whatever is still open when a
  // failure leaves this function.
  std::unique_ptr<CMappedFileSource> source(new CMappedFileSource);
  const int32_t result = source->Open(path);
  if (result != 0) {
    char message[kMessageBufferSize];
    std::snprintf(message, sizeof message, "Opening %s failed", path);
    FailDecode(result, message);
  }
  Decode(source.get(), image, bitsPerPixel);
  source->Close();
}

void CImageDecoder::Decode(CInputSource* source, CBitmapImage* image, int32_t bitsPerPixel) {
  m_pImage = image;
  m_pSource = source;
  m_pPalette = nullptr;
  m_DestBpp = bitsPerPixel;
  m_bDecoding = 1;
  // Whatever DecodeContent does, the work colour table is released and the
  // decoder is no longer decoding when this function is left.
  struct EndOfDecode {
    CImageDecoder* decoder;
    ~EndOfDecode() {
      decoder->m_bDecoding = 0;
      delete[] decoder->m_pPalette;
      decoder->m_pPalette = nullptr;
    }
  } end{this};
  DecodeContent();
}

void CImageDecoder::DecodeContent() {}

int32_t CImageDecoder::ChooseDestBpp(int32_t sourceBpp) {
  if (m_DestBpp == 0) m_DestBpp = sourceBpp > 8 ? 32 : 8;
  return m_DestBpp;
}

void CImageDecoder::LogTrace(int32_t level, const char* text) {
  if (level > s_TraceLevel || s_pTraceFile == nullptr) return;
  std::FILE* file = std::fopen(s_pTraceFile, "a+t");
  if (file == nullptr) return;  // a trace that cannot be written is dropped
  std::fputs(text, file);
  std::fclose(file);
}

void CImageDecoder::FailDecode(int32_t code, const char* text) {
  char message[kMessageBufferSize];
  std::snprintf(message, sizeof message, "Decoder error: %s\n", text);
  LogTrace(0, message);
  throw CTextException(code, message);
}

void CImageDecoder::SetTraceSettings(int32_t level, const char* file) {
  delete[] s_pTraceFile;
  s_pTraceFile = nullptr;
  s_TraceLevel = level;
  if (file != nullptr) {
    const size_t length = std::strlen(file) + 1;
    s_pTraceFile = new char[length];
    std::memcpy(s_pTraceFile, file, length);
  }
}
