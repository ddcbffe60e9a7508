// Win32 threads and critical sections over POSIX threads.
//
// Copied from Win32:
//  - CreateThread starts start(parameter) at once; the handle is signalled
//    when the thread has ended, WaitForSingleObject waits for that
//    (INFINITE) or looks (0, WAIT_TIMEOUT while it runs), and
//    GetExitCodeThread gives the value start returned (STILL_ACTIVE, 259,
//    while it runs). Closing the handle of a running thread lets it run on.
//  - A critical section may be entered again by the thread that holds it; it
//    is left as often as it was entered.
// Left out: suspended creation (CREATE_SUSPENDED is refused), stack sizes,
// security attributes, thread identifiers (written as 0), waiting on
// anything but a thread, and time-outs other than 0 and INFINITE.
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_set>

#include "Errors.h"
#include "ThreadHandles.h"
#include "Win32Api.h"

namespace {

constexpr DWORD kStillActive = 259;  // STILL_ACTIVE

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque),
              "a POSIX mutex fits in the stand-in's CRITICAL_SECTION");

// What the started thread needs: its own block, freed by the thread, so that
// closing the handle early takes nothing from under it.
struct ThreadStart {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  struct ThreadObject* object;
};

// Guarded by g_lock. A wait waits for the record to say that start has
// returned, then joins the thread once, so that it returns only when the
// thread has ended, the C library's own memory of the thread freed (as a
// Windows thread's handle is signalled when it has terminated). Closing the
// handle first lets the thread run on detached.
struct ThreadObject {
  pthread_t thread;
  bool finished = false;
  bool joinable = true;  // neither joined nor detached yet
  DWORD exitCode = kStillActive;
  int references = 2;  // the handle and the running thread
};

std::mutex g_lock;
std::condition_variable g_finished;
std::unordered_set<ThreadObject*> g_threads;

// Under g_lock, once start has returned: waits for the thread's end. The
// thread takes g_lock no more by then.
void Join(ThreadObject* object) {
  if (!object->joinable) return;
  pthread_join(object->thread, nullptr);
  object->joinable = false;
}

// Drops one reference under g_lock; the last one frees the record.
void Release(ThreadObject* object) {
  if (--object->references == 0) delete object;
}

void* RunThread(void* argument) {
  ThreadStart start = *static_cast<ThreadStart*>(argument);
  delete static_cast<ThreadStart*>(argument);
  const DWORD code = start.start(start.parameter);
  std::lock_guard<std::mutex> guard(g_lock);
  start.object->exitCode = code;
  start.object->finished = true;
  g_finished.notify_all();
  Release(start.object);
  return nullptr;
}

bool Insert(ThreadObject* object) {
  try {
    g_threads.insert(object);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

ThreadObject* Lookup(HANDLE handle) {
  auto* object = static_cast<ThreadObject*>(handle);
  return g_threads.count(object) != 0 ? object : nullptr;
}

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION section) {
  return reinterpret_cast<pthread_mutex_t*>(section->opaque);
}

}  // namespace

bool CloseThreadHandle(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  ThreadObject* object = Lookup(handle);
  if (object == nullptr) return false;
  g_threads.erase(object);
  if (object->finished) {
    Join(object);
  } else {
    pthread_detach(object->thread);
    object->joinable = false;
  }
  Release(object);
  return true;
}

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (start == nullptr || flags != 0) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  auto* object = new (std::nothrow) ThreadObject;
  auto* block = new (std::nothrow) ThreadStart{start, parameter, object};
  if (object == nullptr || block == nullptr) {
    delete object;
    delete block;
    return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  }
  std::lock_guard<std::mutex> guard(g_lock);
  if (!Insert(object) || pthread_create(&object->thread, nullptr, RunThread, block) != 0) {
    g_threads.erase(object);
    delete object;
    delete block;
    return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  }
  if (threadId != nullptr) *threadId = 0;
  return object;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::unique_lock<std::mutex> guard(g_lock);
  ThreadObject* object = Lookup(handle);
  if (object == nullptr || (milliseconds != 0 && milliseconds != INFINITE))
    return Fail(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER, WAIT_FAILED);
  if (milliseconds == 0 && !object->finished) return WAIT_TIMEOUT;
  // The record stays while the handle is open, so it outlives the wait.
  g_finished.wait(guard, [object] { return object->finished; });
  Join(object);
  return WAIT_OBJECT_0;
}

BOOL WINAPI GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  std::lock_guard<std::mutex> guard(g_lock);
  ThreadObject* object = Lookup(handle);
  if (object == nullptr || exitCode == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  *exitCode = object->exitCode;
  return TRUE;
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(MutexOf(section), &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_lock(MutexOf(section));
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_unlock(MutexOf(section));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_destroy(MutexOf(section));
}

}  // extern "C"
