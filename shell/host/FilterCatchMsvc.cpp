// VxCallImageFilter for the DLL that raises its failures in Microsoft's C++
// exception ABI (VX_WIN32_EXCEPTIONS=msvc), as a shell built with Microsoft's
// compiler catches them. Compiled by clang for i686-pc-windows-msvc and linked
// into our MinGW programs: it includes no header, since neither the MinGW nor
// Microsoft's headers fit that target, and declares what it uses itself. The
// frame handler it needs, __CxxFrameHandler3, comes from msvcrt.dll.

// The shell's declaration of the exception type. Nothing of it is defined
// here: catching by reference calls only its virtual functions, which the
// thrower's vtable provides.
class CTextException {
 public:
  virtual ~CTextException();
  virtual int GetCode() const;
  virtual const char* GetText() const;

 private:
  int m_Code;
  char* m_pszText;
};

// The type descriptors of caught types point at type_info's vtable, which
// msvcrt.dll does not export everywhere (Wine's does not). Matching a catch
// compares the descriptors' names, never this table.
extern "C" const void* const kTypeInfoVtable[1] __asm__("??_7type_info@@6B@") = {nullptr};

namespace {
typedef void* HBITMAP;
typedef HBITMAP(__stdcall* ImageFilter)(int value, const char* path);

static_assert(sizeof(int) == 4 && sizeof(void*) == 4, "32-bit Windows");

enum { kDecoded = 0, kFailed = 1, kUnknown = 2 };  // VX_FILTER_* of FilterCall.h

void CopyText(const char* text, char* out, unsigned size) {
  if (size == 0) return;
  unsigned i = 0;
  for (; text != nullptr && text[i] != '\0' && i + 1 < size; ++i) out[i] = text[i];
  out[i] = '\0';
}
}  // namespace

extern "C" int VxCallImageFilter(ImageFilter filter, int value, const char* path, HBITMAP* bitmap,
                                 int* code, char* text, unsigned textSize) {
  *bitmap = nullptr;
  *code = 0;
  CopyText("", text, textSize);
  try {
    *bitmap = filter(value, path);
    return kDecoded;
  } catch (const CTextException& e) {
    *code = e.GetCode();
    CopyText(e.GetText(), text, textSize);
    return kFailed;
  } catch (...) {
    return kUnknown;
  }
}
