// The file system through Win32: the walk reads file attributes and lists
// folders through wide "\\?\" paths, so that it sees every entry the ANSI
// functions (the shell's) would miss: names the code page cannot write,
// paths past MAX_PATH, names ending in a dot or a space. The report's files
// go through CreateDirectoryA, MoveFileA and the like; DisplayName reads the
// ANSI code page, OpenProcess tells whether a process is there, the C
// runtime's _isatty tells a console, and GetModuleFileNameA where the
// program is. A link to a file reads as that file.
#include <io.h>

#include <cstdint>
#include <cstdio>

#include "FileSystem.h"
#include "Win32Api.h"

namespace {

std::string SystemMessage(DWORD code) { return "Windows error " + std::to_string(code); }

bool Failed(std::string* error) {
  *error = SystemMessage(GetLastError());
  return false;
}

// The narrow (ANSI) bytes as UTF-16, with '\' for every '/'.
std::wstring Wide(const std::string& narrow) {
  if (narrow.empty()) return std::wstring();
  const int size = static_cast<int>(narrow.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, &wide[0], length);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// A name in UTF-16 as ANSI bytes. Returns false when the code page cannot
// write it (converted back, it would not be the same name).
bool Narrow(const std::wstring& wide, std::string* narrow) {
  narrow->clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  narrow->assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, &(*narrow)[0], length, nullptr, nullptr);
  return Wide(*narrow) == wide;  // (a name holds no '/' for Wide to turn)
}

// Why a listed name cannot be used by its ANSI name: the characters the
// code page cannot write (the first few), as code points.
std::string UnwritableReason(const std::wstring& name) {
  std::string points;
  int listed = 0;
  for (size_t i = 0; i < name.size() && listed < 4; ++i) {
    const bool pair = IS_HIGH_SURROGATE(name[i]) && i + 1 < name.size();
    const std::wstring character = name.substr(i, pair ? 2 : 1);
    std::string unused;
    if (!Narrow(character, &unused)) {
      const uint32_t point =
          pair ? 0x10000 + ((name[i] - 0xD800u) << 10) + (name[i + 1] - 0xDC00u) : name[i];
      char text[16];
      std::snprintf(text, sizeof text, "%sU+%04X", listed > 0 ? ", " : "",
                    static_cast<unsigned>(point));
      points += text;
      ++listed;
    }
    if (pair) ++i;
  }
  return "the name cannot be written in the ANSI code page (" + std::to_string(GetACP()) +
         ") by which the shell opens files: it holds " + points;
}

// The full path of the current folder, or of the current folder of a drive
// ("C:").
std::wstring SystemFullPath(const std::wstring& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
  full.resize(written < length ? written : 0);
  return full;
}

// Where the root of a full path ends: after "C:" or "\\server\share".
size_t RootLength(const std::wstring& full) {
  if (full.compare(0, 2, L"\\\\") != 0) return full.size() >= 2 && full[1] == L':' ? 2 : 0;
  const size_t server = full.find(L'\\', 2);
  const size_t share = server == std::wstring::npos ? server : full.find(L'\\', server + 1);
  return share == std::wstring::npos ? full.size() : share;
}

// The path made full as Windows makes it ("." and ".." worked out, from the
// current folder), except that every name stays as it is: no final dot or
// space is dropped and no device's name is read as the device.
std::wstring FullPathOf(const std::string& path) {
  std::wstring wide = Wide(path);
  const bool rooted = !wide.empty() && wide[0] == L'\\';
  const bool drive = wide.size() >= 2 && wide[1] == L':';
  if (drive && (wide.size() == 2 || wide[2] != L'\\')) {  // "C:name": that drive's folder
    wide = SystemFullPath(wide.substr(0, 2)) + L"\\" + wide.substr(2);
  } else if (!drive && !rooted) {
    wide = SystemFullPath(L".") + L"\\" + wide;
  } else if (rooted && wide.compare(0, 2, L"\\\\") != 0) {  // "\\name": the current root
    const std::wstring current = SystemFullPath(L".");
    wide = current.substr(0, RootLength(current)) + wide;
  }
  const size_t root = RootLength(wide);
  std::wstring full = wide.substr(0, root);
  std::vector<size_t> starts;  // where each name kept begins in full
  for (size_t at = root; at < wide.size();) {
    size_t end = wide.find(L'\\', at);
    if (end == std::wstring::npos) end = wide.size();
    const std::wstring name = wide.substr(at, end - at);
    if (name == L"..") {
      if (!starts.empty()) {
        full.resize(starts.back());
        starts.pop_back();
      }
    } else if (!name.empty() && name != L".") {
      starts.push_back(full.size());
      full += L"\\" + name;
    }
    at = end + 1;
  }
  return starts.empty() ? full + L"\\" : full;
}

// The path as the wide functions take it whole: "\\?\" before the full path.
std::wstring ExtendedPath(const std::string& path) {
  if (path.empty()) return std::wstring();  // names nothing, not the current folder
  if (path.compare(0, 4, "\\\\?\\") == 0) return Wide(path);
  const std::wstring full = FullPathOf(path);
  return full.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC" + full.substr(1) : L"\\\\?\\" + full;
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsSeparator(folder.back()) || folder == std::string(1, folder[0]) + ":")
    return folder + name;
  const size_t last = folder.find_last_of("/\\");
  return folder + (last == std::string::npos ? '\\' : folder[last]) + name;
}

PathInfo InspectPath(const std::string& path) {
  PathInfo info;
  const DWORD attributes = GetFileAttributesW(ExtendedPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      info.kind = PathKind::Unreadable;
      info.reason = "its status cannot be read: " + SystemMessage(code);
    }
    return info;
  }
  info.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A junction or a folder link is not walked, so that a link back up the
    // tree cannot make the walk endless.
    info.kind = info.link ? PathKind::Special : PathKind::Folder;
    info.toFolder = info.link;
    if (info.link) info.reason = "a link to a folder";
  } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
    info.kind = PathKind::Special;
    info.reason = "a device";
  } else {
    info.kind = PathKind::File;
  }
  return info;
}

bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error,
                std::vector<UnnamedEntry>* unnamed) {
  std::wstring pattern = ExtendedPath(path);
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((pattern + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Failed(error);
  do {
    const std::wstring name = found.cFileName;
    std::string narrow;
    if (name == L"." || name == L"..") continue;
    if (Narrow(name, &narrow)) {
      names->push_back(narrow);
    } else if (unnamed != nullptr) {
      const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      unnamed->push_back({narrow, UnwritableReason(name), folder});
    }
  } while (FindNextFileW(search, &found));
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    *error = SystemMessage(code);
    return false;
  }
  return true;
}

size_t LimitedPathLength(const std::string& path) { return FullPathOf(path).size(); }

size_t NameLength(const std::string& names) { return Wide(names).size(); }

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

bool ProcessIsRunning(unsigned long number) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(number));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::string ProgramFolder() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0 || length == sizeof self) return "";
  std::string folder(self, length);
  const size_t separator = folder.find_last_of("\\/");
  return separator == std::string::npos ? "" : folder.erase(separator + 1);
}

bool IsReadableFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}
