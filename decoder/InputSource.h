// Input sources: a block of bytes with a read cursor, and the same over a
// whole file, read into a heap block or mapped read-only into memory.
#pragma once

#include <cstdint>

#include "Win32Api.h"

// Files of at most this many bytes are read into a heap block; larger ones
// are mapped. Reading costs one system call where a mapping costs a mapping
// object, a view and a page fault per page, most of an icon's decode under
// Wine, where reading stops paying at about 380 KB (docs/reading-files.md
// has the figures). 192 KiB keeps a factor of two below that,
// holds every icon, and keeps a decode's heap besides its picture (the
// block and libpng's working memory) within 256 KiB. Just above it reading
// would save up to 8 % under Wine (photos of 196 and 281 KB, two runs: 0.92
// to 1.01 of the mapped time), but with their image data inflated ahead
// those decode in 0.82-0.85 of bare libpng's time reading the file into a
// section, and the 300-icon theme in 0.69-0.78 of it: the band costs less
// than that floor, so the limit stays. The build
// may set another value (docs/benchmarks.md: the Windows DLL's benchmarks).
#ifndef VX_READ_LIMIT
#define VX_READ_LIMIT (192 * 1024)
#endif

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
  // Moves the cursor back by n bytes, over bytes already read: a decoder
  // whose data overlap what it read before. A negative n, or more bytes than
  // lie before the cursor, fails with DERR_FORMAT.
  void MoveBack(int32_t n);

  // Bytes from the cursor to the end of the block (0 while detached).
  int32_t BytesLeft() const;

  const uint8_t* m_pCursor;  // current read position; null while detached
  const uint8_t* m_pData;    // first byte of the attached block, not owned; null while detached
  char* m_pszName;           // owned copy of the name given to Attach, or null
  int32_t m_Size;            // size of the attached block in bytes
};

// A CInputSource whose block is a whole file: read into one heap block when
// it is small, mapped read-only otherwise. Attached exactly while its file
// (and its mapping and view, when mapped) are open, so that the file's share
// mode keeps writers out for as long as the block is read.
class CMappedFileSource : public CInputSource {
 public:
  CMappedFileSource();
  ~CMappedFileSource() override;

  void Close() override;

  // Opens the file and reads it (at most readLimit bytes) or maps it (0 maps
  // every file; the benchmarks time each way on every file). Returns 0,
  // DERR_NO_PATH, DERR_OPEN_FAILED or DERR_FILE_ACCESS (also for an empty
  // file, or one that cannot be read in full). Expects a source that is not
  // open.
  int32_t Open(const char* path, int32_t readLimit = kReadLimit);

  // Files of at most this many bytes are read into a heap block rather than
  // mapped (VX_READ_LIMIT above says why).
  static constexpr int32_t kReadLimit = VX_READ_LIMIT;

  HANDLE m_hFile;      // the open file, or null
  HANDLE m_hMapping;   // the read-only mapping of the whole file, or null
  uint8_t* m_pBuffer;  // the heap block a small file was read into, or null

 private:
  // Each returns 0 once the source is attached, or the failure's code;
  // ReadWhole returns kMapInstead when only mapping may still succeed.
  int32_t ReadWhole(const char* path, DWORD size);
  int32_t MapWhole(const char* path, DWORD size);
  static constexpr int32_t kMapInstead = -1;
};
