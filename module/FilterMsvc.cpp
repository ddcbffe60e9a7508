// The filter for a shell built with Microsoft's compiler, which cannot catch
// our compiler's exceptions: the failure is caught here, once everything of
// the decode is released, and raised again in the host's exception ABI.
#include "Filter.h"

#include "ShellException.h"
#include "TextException.h"

HBITMAP WINAPI LoadImageFile(int32_t /*value*/, const char* path) {
  CShellException::PrepareReserve();
  CShellException failure;
  HBITMAP bitmap = nullptr;
  try {
    bitmap = DecodeToBitmap(path);
  } catch (const CTextException& e) {
    failure.Capture(e);
  }
  if (failure.Captured()) failure.Raise();
  return bitmap;
}

void StartImageFilter() { CShellException::PrepareReserve(); }

void StopImageFilter() { CShellException::ReleaseReserve(); }
