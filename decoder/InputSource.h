// Input sources: a block of bytes with a read cursor, and the same over a
// whole file mapped read-only into memory.
#pragma once

#include <cstdint>

#include "win32.h"

// A block of bytes with a read cursor. ReadBytes is the one place where reads
// are checked against the end of the block: it never hands out a byte outside.
class CInputSource {
 public:
  CInputSource();
  CInputSource(const CInputSource&) = delete;
  CInputSource& operator=(const CInputSource&) = delete;
  virtual ~CInputSource();

  // Expects a detached source (as after construction or Close).
  virtual void Attach(const char* name, const uint8_t* data, int32_t size);
  virtual void Close();

  // Returns the cursor and moves it on by n bytes. A negative n, or more bytes
  // than remain after the cursor, fails with DERR_FORMAT.
  const uint8_t* ReadBytes(int32_t n);

  // Bytes from the cursor to the end of the block (0 while detached).
  int32_t BytesLeft() const;

  const uint8_t* m_pCursor;  // current read position; null while detached
  const uint8_t* m_pData;    // first byte of the attached block, not owned; null while detached
  char* m_pszName;           // owned copy of the name given to Attach, or null
  int32_t m_Size;            // size of the attached block in bytes
};

// A CInputSource whose block is a whole file, mapped read-only. Attached
// exactly while its file, its mapping and its view are all open.
class CMappedFileSource : public CInputSource {
 public:
  CMappedFileSource();
  ~CMappedFileSource() override;

  void Close() override;

  // Opens and maps the file. Returns 0, DERR_NO_PATH, DERR_OPEN_FAILED or
  // DERR_FILE_ACCESS; raises nothing. Expects a source that is not open.
  virtual int32_t Open(const char* path);

  HANDLE m_hFile;     // the open file, or null
  HANDLE m_hMapping;  // the read-only mapping of the whole file, or null
};
