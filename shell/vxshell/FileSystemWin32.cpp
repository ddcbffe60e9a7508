// The file system through Win32: file attributes, FindFirstFileA,
// CreateDirectoryA, MoveFileA, the ANSI code page, and the C runtime's
// _isatty. Windows lists what it can read the status of; a link to a file
// reads as that file.
#include <io.h>

#include <cstdio>

#include "FileSystem.h"
#include "Win32Api.h"

namespace {

std::string SystemMessage(DWORD code) { return "Windows error " + std::to_string(code); }

bool Failed(std::string* error) {
  *error = SystemMessage(GetLastError());
  return false;
}

}  // namespace

PathInfo InspectPath(const std::string& path) {
  PathInfo info;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return info;
  info.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A junction or a folder link is not walked, so that a link back up the
    // tree cannot make the walk endless.
    info.kind = info.link ? PathKind::Special : PathKind::Folder;
    if (info.link) info.reason = "a link to a folder";
  } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
    info.kind = PathKind::Special;
    info.reason = "a device";
  } else {
    info.kind = PathKind::File;
  }
  return info;
}

bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(PathInFolder(path, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Failed(error);
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileA(search, &found));
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    *error = SystemMessage(code);
    return false;
  }
  return true;
}

bool MakeNewFolder(const std::string& path, bool* existed, std::string* error) {
  *existed = false;
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD code = GetLastError();
  *existed = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
  *error = SystemMessage(code);
  return false;
}

bool RenamePath(const std::string& from, const std::string& to, std::string* error) {
  return MoveFileA(from.c_str(), to.c_str()) ? true : Failed(error);
}

bool RemoveFile(const std::string& path, std::string* error) {
  return DeleteFileA(path.c_str()) ? true : Failed(error);
}

bool RemoveEmptyFolder(const std::string& path, std::string* error) {
  return RemoveDirectoryA(path.c_str()) ? true : Failed(error);
}

std::string DisplayName(const std::string& bytes) {
  if (bytes.empty()) return bytes;
  const int size = static_cast<int>(bytes.size());
  const int wide = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (wide <= 0) return bytes;
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, &text[0], wide);
  const int narrow =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return bytes;
  std::string utf8(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &utf8[0], narrow, nullptr, nullptr);
  return utf8;
}

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
