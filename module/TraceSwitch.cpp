// CTraceSwitch: reading VXIMPPNG_TRACE and applying it to the trace log.
#include "TraceSwitch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageDecoder.h"
#include "Win32Api.h"

namespace {

// A decimal integer of the 32-bit range, with an optional sign, and nothing
// else in text[0, length).
bool ParseLevel(const char* text, size_t length, int32_t* level) {
  const std::string digits(text, length);
  if (digits.empty() || std::strchr("+-0123456789", digits[0]) == nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(digits.c_str(), &end, 10);
  if (errno != 0 || end != digits.c_str() + digits.size()) return false;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *level = static_cast<int32_t>(value);
  return true;
}

// The file name made absolute against the current folder, so that the log
// stays where it was asked for when the shell changes its folder later; the
// name as given when the folder cannot be read.
std::string FromCurrentFolder(const std::string& name) {
  const DWORD length = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  if (length == 0) return name;
  std::string path(length, '\0');
  const DWORD written = GetFullPathNameA(name.c_str(), length, &path[0], nullptr);
  if (written == 0 || written >= length) return name;
  path.resize(written);
  return path;
}

}  // namespace

void CTraceSwitch::ReadEnvironment() { Parse(std::getenv(kVariable)); }

bool CTraceSwitch::Parse(const char* value) {
  m_bOn = false;
  m_Level = 0;
  m_File.clear();
  if (value == nullptr) return false;
  const char* comma = std::strchr(value, ',');
  const size_t levelLength =
      comma != nullptr ? static_cast<size_t>(comma - value) : std::strlen(value);
  int32_t level = 0;
  if (!ParseLevel(value, levelLength, &level)) return false;
  const std::string file = comma != nullptr ? std::string(comma + 1) : std::string(kDefaultFile);
  if (file.empty()) return false;
  m_Level = level;
  m_File = FromCurrentFolder(file);
  m_bOn = true;
  return true;
}

void CTraceSwitch::Apply() const {
  if (m_bOn) CImageDecoder::SetTraceSettings(m_Level, m_File.c_str());
}
