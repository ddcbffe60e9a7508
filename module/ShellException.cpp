// CShellException: the Microsoft C++ exception ABI of 32-bit Windows, built by
// hand. _CxxThrowException(object, throwInfo) raises the SEH exception that
// such a host's frame handler matches against its catch clauses: by the type
// name in the TypeDescriptor, then through the CatchableType's copy
// constructor (catch by value) or by address (catch by reference). When the
// catch block ends, the runtime destroys the object through the ThrowInfo's
// unwind function.
#include "ShellException.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "TextException.h"

// msvcrt.dll's raise, __stdcall on x86.
extern "C" __declspec(dllimport) void __stdcall _CxxThrowException(void* object, void* throwInfo)
    __attribute__((noreturn));

namespace {

#define VX_THISCALL __attribute__((thiscall))

// The object as the shell declares CTextException.
struct ShellTextException {
  const void* const* vtable;
  int32_t m_Code;
  char* m_pszText;  // a copy's: malloc'd in msvcrt.dll's heap, or null
};

// The block a copy's text takes when malloc has none (msvcrt.dll's heap, as
// MinGW's malloc is msvcrt.dll's), or null.
std::atomic<char*> g_pReserve{nullptr};

// A copy of text in msvcrt.dll's heap: a fresh block, else the reserve, else
// none.
char* CopyToCrtHeap(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (copy == nullptr && length <= static_cast<size_t>(kMessageBufferSize))
    copy = g_pReserve.exchange(nullptr);
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

// The virtual functions, in the shell's slot order, and the two special
// members the runtime calls. All are thiscall: the object in ECX.
//
// A copy's destructor frees its text.
void VX_THISCALL Destroy(ShellTextException* self) {
  std::free(self->m_pszText);
  self->m_pszText = nullptr;
}

// The thrown object's text is the raising CShellException's buffer.
void VX_THISCALL DestroyRaised(ShellTextException* self) { self->m_pszText = nullptr; }

// Slot 0, the scalar deleting destructor: bit 0 of flags also frees the
// object (delete through a pointer), which then came from the same heap.
void* VX_THISCALL DeletingDestructor(ShellTextException* self, unsigned flags) {
  Destroy(self);
  if (flags & 1) std::free(self);
  return self;
}

void* VX_THISCALL DeletingDestructorRaised(ShellTextException* self, unsigned /*flags*/) {
  DestroyRaised(self);
  return self;
}

int32_t VX_THISCALL GetCode(const ShellTextException* self) { return self->m_Code; }

const char* VX_THISCALL GetText(const ShellTextException* self) { return self->m_pszText; }

// A copy's table, and the thrown object's, whose destructor frees nothing.
const void* const kVtable[] = {reinterpret_cast<const void*>(DeletingDestructor),
                               reinterpret_cast<const void*>(GetCode),
                               reinterpret_cast<const void*>(GetText)};
const void* const kRaisedVtable[] = {reinterpret_cast<const void*>(DeletingDestructorRaised),
                                     reinterpret_cast<const void*>(GetCode),
                                     reinterpret_cast<const void*>(GetText)};

ShellTextException* VX_THISCALL CopyConstruct(ShellTextException* self,
                                              const ShellTextException* other) {
  self->vtable = kVtable;
  self->m_Code = other->m_Code;
  self->m_pszText = CopyToCrtHeap(other->m_pszText);
  return self;
}

// The x86 throw information (pointers, not image-relative offsets).
struct TypeDescriptor {
  const void* pVFTable;  // type_info's vtable; catch matching compares names only
  void* spare;
  char name[sizeof ".?AVCTextException@@"];
};

struct PMD {
  int32_t mdisp;
  int32_t pdisp;
  int32_t vdisp;
};

struct CatchableType {
  uint32_t properties;  // 0: a class, caught by value through copyFunction
  const TypeDescriptor* pType;
  PMD thisDisplacement;
  int32_t sizeOrOffset;
  const void* copyFunction;
};

struct CatchableTypeArray {
  int32_t nCatchableTypes;
  const CatchableType* arrayOfCatchableTypes[1];
};

struct ThrowInfo {
  uint32_t attributes;
  const void* pmfnUnwind;
  const void* pForwardCompat;
  const CatchableTypeArray* pCatchableTypeArray;
};

const TypeDescriptor kTypeDescriptor = {nullptr, nullptr, ".?AVCTextException@@"};
const CatchableType kCatchableType = {0,
                                      &kTypeDescriptor,
                                      {0, -1, 0},
                                      sizeof(ShellTextException),
                                      reinterpret_cast<const void*>(CopyConstruct)};
const CatchableTypeArray kCatchableTypes = {1, {&kCatchableType}};
const ThrowInfo kThrowInfo = {0, reinterpret_cast<const void*>(DestroyRaised), nullptr,
                              &kCatchableTypes};

}  // namespace

void CShellException::PrepareReserve() {
  if (g_pReserve.load() != nullptr) return;
  char* block = static_cast<char*>(std::malloc(kMessageBufferSize));
  char* expected = nullptr;
  if (block != nullptr && !g_pReserve.compare_exchange_strong(expected, block)) std::free(block);
}

void CShellException::ReleaseReserve() { std::free(g_pReserve.exchange(nullptr)); }

namespace {
// The reserve goes back at unload as well, for a shell that frees the module
// without calling quitModule.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() { CShellException::ReleaseReserve(); }
} g_ReleaseAtUnload;
}  // namespace

void CShellException::Capture(const CTextException& e) {
  m_Code = e.GetCode();
  std::strncpy(m_szText, e.GetText(), kMessageBufferSize - 1);
  m_szText[kMessageBufferSize - 1] = '\0';
  m_bCaptured = true;
}

void CShellException::Raise() {
  ShellTextException object = {kRaisedVtable, m_Code, m_szText};
  _CxxThrowException(&object, const_cast<ThrowInfo*>(&kThrowInfo));
}
