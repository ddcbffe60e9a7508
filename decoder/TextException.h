// CTextException, the one exception type of the module, and its error codes.
// Codes and texts are part of the contract with the shell, which catches this
// type by reference.
#pragma once

#include <cstdint>

// Error codes carried by CTextException. 0 is not an error (it is the success
// result of CMappedFileSource::Open) and 7 is never raised.
enum : int32_t {
  DERR_SIGNATURE = 1,     // a bitmap file header does not begin with "BM"
  DERR_FORMAT = 2,        // malformed content
  DERR_NO_PATH = 3,       // opening: a folder on the path does not exist
  DERR_OPEN_FAILED = 4,   // opening: file not found, or any other open error
  DERR_FILE_ACCESS = 5,   // opening: access denied, sharing violation, or no mapping
  DERR_UNSUPPORTED = 6,   // a kind or a feature without a decoder
  DERR_UNRECOGNISED = 8,  // content of no known kind
  DERR_TOO_LARGE = 9,     // the image storage would exceed MAX_BITMAP_BYTES
  DERR_NO_MEMORY = 10,    // memory ran out during a decode
};

// The longest text a CTextException of the module carries, with its
// terminating NUL: every message is formatted into a buffer of this size
// (at most 255 characters), and a host's copy of a text needs no more.
constexpr int32_t kMessageBufferSize = 256;

// The text of a failure for want of memory. An exception that cannot make its
// own copy of a text carries this one, with DERR_NO_MEMORY, instead.
constexpr char kOutOfMemoryText[] = "Decoder error: Out of memory.\n";

class CTextException {
 public:
  // Resets the process error mode to 0 before it stores its code and text.
  // Raises nothing: when the text cannot be copied, the exception becomes
  // DERR_NO_MEMORY with kOutOfMemoryText (as does a copy of it).
  CTextException(int32_t code, const char* text);
  CTextException(const CTextException& other);
  CTextException& operator=(const CTextException&) = delete;
  virtual ~CTextException();

  virtual int32_t GetCode() const;
  virtual const char* GetText() const;

 private:
  int32_t m_Code;
  char* m_pszText;  // owned heap copy; null: kOutOfMemoryText
};
