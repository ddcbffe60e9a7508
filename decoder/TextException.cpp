// CTextException: an error code and an owned copy of its message text.
#include "TextException.h"

#include "TextCopy.h"
#include "win32.h"

CTextException::CTextException(int32_t code, const char* text) {
  // Back to the system default, under which the system shows its
  // critical-error dialogs again.
  SetErrorMode(0);
  m_pszText = CopyText(text != nullptr ? text : "");
  m_Code = code;
}

CTextException::CTextException(const CTextException& other)
    : m_Code(other.GetCode()), m_pszText(CopyText(other.GetText())) {}

CTextException::~CTextException() { delete[] m_pszText; }

int32_t CTextException::GetCode() const { return m_Code; }

const char* CTextException::GetText() const { return m_pszText; }
