// CImageDecoder: the decoding protocol every decoder follows (DecodeFile opens
// the file as a source, Decode binds source, image and depth, DecodeContent
// does the format's work), the destination-depth rule, failures and the trace
// log shared by all decoders.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class CBitmapImage;
class CInputSource;

class CImageDecoder {
 public:
  CImageDecoder();
  CImageDecoder(const CImageDecoder&) = delete;
  CImageDecoder& operator=(const CImageDecoder&) = delete;
  // Releases the trace file name: after any decoder is destroyed nothing more
  // is traced until a name is set again.
  virtual ~CImageDecoder();

  // Opens the file at path (read or mapped, CMappedFileSource) and decodes it into image at the
  // requested depth (0 = automatic, 8 or 32). Raises CTextException on any failure, running out of
  // memory included (DERR_NO_MEMORY).
  virtual void DecodeFile(const char* path, CBitmapImage* image, int32_t bitsPerPixel);
  // Decodes from the source's current cursor. Raises CTextException, as
  // DecodeFile does.
  virtual void Decode(CInputSource* source, CBitmapImage* image, int32_t bitsPerPixel);

  // Settles an automatic destination depth: 32 for sources deeper than 8 bits,
  // 8 otherwise. A non-zero request stands. Returns m_DestBpp.
  int32_t ChooseDestBpp(int32_t sourceBpp);

  // Writes text unchanged to the trace file when level <= s_TraceLevel.
  static void LogTrace(int32_t level, const char* text);
  // Traces "Decoder error: <text>\n" (kDecoderErrorFormat) at level 0 and
  // throws it as a CTextException with code.
  [[noreturn]] static void FailDecode(int32_t code, const char* text);
  // Traces kOutOfMemoryText at level 0 and throws it with DERR_NO_MEMORY.
  [[noreturn]] static void FailOutOfMemory();

  // Sets the two trace settings (file may be null: no trace). Not part of the
  // decoding path; the module never calls it.
  static void SetTraceSettings(int32_t level, const char* file);

 protected:
  // The format's work; the base version does nothing.
  virtual void DecodeContent();

 public:
  CInputSource* m_pSource;  // the source being decoded; not owned
  CBitmapImage* m_pImage;   // the image being filled; not owned
  // The work colour table, 256 × (blue, green, red, alpha), or null; released
  // when Decode returns.
  std::unique_ptr<uint8_t[]> m_pPalette;
  int32_t m_DestBpp;    // requested destination depth; 0 = automatic
  int32_t m_bDecoding;  // 1 while Decode runs

  // The two class-wide trace settings. Decoders on several threads share them,
  // so they are atomics; the file name is replaced or released only under the
  // trace lock, which LogTrace holds while it writes.
  static std::atomic<int32_t> s_TraceLevel;  // a message of level L is written when L <= this
  static std::atomic<char*> s_pTraceFile;    // owned trace file name, or null: nothing is written
};

// Bytes of the work colour table: 256 entries of 4 bytes.
constexpr int kPaletteBytes = 1024;
