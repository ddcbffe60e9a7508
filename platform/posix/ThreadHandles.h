// Between the stand-in's files and threads: CloseHandle (Files.cpp) closes
// thread handles too. Internal to the platform library.
#pragma once

#include "Win32Api.h"

// Releases handle when it is a live thread handle (the thread itself runs on
// until it returns) and says whether it was one.
bool CloseThreadHandle(HANDLE handle);
