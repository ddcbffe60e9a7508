// CTextException: an error code and an owned copy of its message text.
#include "TextException.h"

#include <cstring>

#include "win32.h"

namespace {
char* CopyText(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text) + 1;
  char* copy = new char[length];
  std::memcpy(copy, text, length);
  return copy;
}
}  // namespace

CTextException::CTextException(int32_t code, const char* text) {
  // Back to the system default, under which the system shows its
  // critical-error dialogs again.
  SetErrorMode(0);
  m_pszText = CopyText(text);
  m_Code = code;
}

CTextException::CTextException(const CTextException& other)
    : m_Code(other.GetCode()), m_pszText(CopyText(other.GetText())) {}

CTextException::~CTextException() { delete[] m_pszText; }

int32_t CTextException::GetCode() const { return m_Code; }

const char* CTextException::GetText() const { return m_pszText; }
