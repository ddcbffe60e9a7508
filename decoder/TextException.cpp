// CTextException: an error code and an owned copy of its message text.
#include "TextException.h"

#include "TextCopy.h"
#include "Win32Api.h"

CTextException::CTextException(int32_t code, const char* text) {
  // Back to the system default, under which the system shows its
  // critical-error dialogs again.
  SetErrorMode(0);
  m_pszText = CopyTextOrNull(text != nullptr ? text : "");
  m_Code = m_pszText != nullptr ? code : DERR_NO_MEMORY;
}

CTextException::CTextException(const CTextException& other)
    : m_Code(other.GetCode()), m_pszText(CopyTextOrNull(other.GetText())) {
  if (m_pszText == nullptr) m_Code = DERR_NO_MEMORY;
}

CTextException::~CTextException() { delete[] m_pszText; }

int32_t CTextException::GetCode() const { return m_Code; }

const char* CTextException::GetText() const {
  return m_pszText != nullptr ? m_pszText : kOutOfMemoryText;
}
