// The bounded reader every decoder reads through, and its file form.
#include "InputSource.h"

#include <new>

#include "ImageDecoder.h"
#include "TextCopy.h"
#include "TextException.h"

CInputSource::CInputSource()
    : m_pCursor(nullptr), m_pData(nullptr), m_pszName(nullptr), m_Size(0) {}

CInputSource::~CInputSource() {
  // An empty block may have been attached with no data at all: the name
  // copy is released then too.
  if (m_pCursor != nullptr || m_pszName != nullptr) CInputSource::Close();
}

void CInputSource::Attach(const char* name, const uint8_t* data, int32_t size) {
  // The block first: when the name cannot be copied, the source is attached
  // without one, and Close still releases the block.
  m_pData = data;
  m_pCursor = data;
  m_Size = size;
  m_pszName = CopyText(name);
}

void CInputSource::Close() {
  delete[] m_pszName;
  m_pszName = nullptr;
  m_pCursor = nullptr;
  m_pData = nullptr;
}

int32_t CInputSource::BytesLeft() const {
  if (m_pCursor == nullptr) return 0;
  return m_Size - static_cast<int32_t>(m_pCursor - m_pData);
}

const uint8_t* CInputSource::ReadBytes(int32_t n) {
  if (n < 0 || n > BytesLeft()) CImageDecoder::FailDecode(DERR_FORMAT, kUnexpectedEndText);
  const uint8_t* start = m_pCursor;
  m_pCursor += n;
  return start;
}

void CInputSource::MoveBack(int32_t n) {
  if (m_pCursor == nullptr || n < 0 || n > m_pCursor - m_pData)
    CImageDecoder::FailDecode(DERR_FORMAT, kUnexpectedEndText);
  m_pCursor -= n;
}

CMappedFileSource::CMappedFileSource()
    : m_hFile(nullptr), m_hMapping(nullptr), m_pBuffer(nullptr) {}

CMappedFileSource::~CMappedFileSource() {
  if (m_hFile != nullptr) CMappedFileSource::Close();
}

void CMappedFileSource::Close() {
  if (m_pBuffer != nullptr) {
    delete[] m_pBuffer;
  } else if (m_pData != nullptr) {
    UnmapViewOfFile(m_pData);
  }
  m_pBuffer = nullptr;
  CInputSource::Close();
  if (m_hMapping != nullptr) CloseHandle(m_hMapping);
  if (m_hFile != nullptr) CloseHandle(m_hFile);
  m_hMapping = nullptr;
  m_hFile = nullptr;
}

namespace {
int32_t OpenErrorCode(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
      return DERR_NO_PATH;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return DERR_FILE_ACCESS;
    default:
      return DERR_OPEN_FAILED;
  }
}
}  // namespace

int32_t CMappedFileSource::Open(const char* path, int32_t readLimit) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return OpenErrorCode(GetLastError());
  m_hFile = file;

  // The block's size is a signed 32-bit count: a file of 2 GiB or more is
  // refused before anything of it is read or mapped. An empty file has no
  // block (and no mapping could be made of it).
  DWORD sizeHigh = 0;
  const DWORD size = GetFileSize(m_hFile, &sizeHigh);
  if (size == INVALID_FILE_SIZE || size == 0 || sizeHigh != 0 ||
      size > static_cast<DWORD>(INT32_MAX))
    return DERR_FILE_ACCESS;
  if (readLimit > 0 && size <= static_cast<DWORD>(readLimit)) {
    const int32_t result = ReadWhole(path, size);
    if (result != kMapInstead) return result;
  }
  return MapWhole(path, size);
}

int32_t CMappedFileSource::ReadWhole(const char* path, DWORD size) {
  // A block that cannot be had, or a read refused where a view is not (a
  // byte range another process has locked), leaves the file to be mapped.
  uint8_t* buffer = new (std::nothrow) uint8_t[size];
  if (buffer == nullptr) return kMapInstead;
  DWORD got = 0;
  if (!ReadFile(m_hFile, buffer, size, &got, nullptr)) {
    delete[] buffer;
    return kMapInstead;
  }
  // Fewer bytes than the file's size: another process (one that ignores
  // share modes) shrank it meanwhile.
  if (got != size) {
    delete[] buffer;
    return DERR_FILE_ACCESS;
  }
  m_pBuffer = buffer;
  Attach(path, buffer, static_cast<int32_t>(size));
  return 0;
}

int32_t CMappedFileSource::MapWhole(const char* path, DWORD size) {
  // The mapping covers exactly the size the source is given: a file that
  // another process (one that ignores share modes) shrinks meanwhile fails
  // here instead of leaving the source larger than its view.
  m_hMapping = CreateFileMappingA(m_hFile, nullptr, PAGE_READONLY, 0, size, nullptr);
  if (m_hMapping == nullptr) return DERR_FILE_ACCESS;
  const void* view = MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) return DERR_FILE_ACCESS;
  Attach(path, static_cast<const uint8_t*>(view), static_cast<int32_t>(size));
  return 0;
}
