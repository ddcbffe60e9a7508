// The checked copies of _FORTIFY_SOURCE=2, with which our own Windows code
// is compiled (not zlib's and libpng's, whose de-interlacing it slows down):
// where the compiler knows the size of the buffer a copy writes to but not
// the length, it calls one of these with the room left, instead of the copy.
// MinGW's are libssp's, beside its console failure; ours end the process
// through the stack guard's failure, __chk_fail (StackGuard.cpp). Each
// program or DLL links this object only when its code calls one of them.
//
// Compiled without the checks themselves (platform/CMakeLists.txt).
#include <cstddef>
#include <cstring>

extern "C" {
[[noreturn]] void __chk_fail();
void* __memcpy_chk(void* to, const void* from, std::size_t count, std::size_t room);
void* __memmove_chk(void* to, const void* from, std::size_t count, std::size_t room);
void* __mempcpy_chk(void* to, const void* from, std::size_t count, std::size_t room);
void* __memset_chk(void* to, int value, std::size_t count, std::size_t room);
char* __strcpy_chk(char* to, const char* from, std::size_t room);
char* __strcat_chk(char* to, const char* from, std::size_t room);
char* __strncpy_chk(char* to, const char* from, std::size_t count, std::size_t room);
char* __strncat_chk(char* to, const char* from, std::size_t count, std::size_t room);
}

namespace {

void CheckRoom(std::size_t count, std::size_t room) {
  if (count > room) __chk_fail();
}

}  // namespace

extern "C" {

void* __memcpy_chk(void* to, const void* from, std::size_t count, std::size_t room) {
  CheckRoom(count, room);
  return std::memcpy(to, from, count);
}

void* __memmove_chk(void* to, const void* from, std::size_t count, std::size_t room) {
  CheckRoom(count, room);
  return std::memmove(to, from, count);
}

void* __mempcpy_chk(void* to, const void* from, std::size_t count, std::size_t room) {
  CheckRoom(count, room);
  return static_cast<char*>(std::memcpy(to, from, count)) + count;
}

void* __memset_chk(void* to, int value, std::size_t count, std::size_t room) {
  CheckRoom(count, room);
  return std::memset(to, value, count);
}

char* __strcpy_chk(char* to, const char* from, std::size_t room) {
  CheckRoom(std::strlen(from) + 1, room);
  return std::strcpy(to, from);
}

char* __strcat_chk(char* to, const char* from, std::size_t room) {
  CheckRoom(std::strlen(to) + std::strlen(from) + 1, room);
  return std::strcat(to, from);
}

// strncpy writes exactly count bytes, padding with zeros.
char* __strncpy_chk(char* to, const char* from, std::size_t count, std::size_t room) {
  CheckRoom(count, room);
  return std::strncpy(to, from, count);
}

// strncat appends at most count bytes of from, then a zero.
char* __strncat_chk(char* to, const char* from, std::size_t count, std::size_t room) {
  std::size_t appended = 0;
  while (appended < count && from[appended] != '\0') ++appended;
  CheckRoom(std::strlen(to) + appended + 1, room);
  return std::strncat(to, from, count);
}

}  // extern "C"
