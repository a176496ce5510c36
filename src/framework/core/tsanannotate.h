// Qt's event queue is not instrumented in a ThreadSanitizer build, so a hand-over from a
// posting thread to the receiving one is told to the sanitizer explicitly: the poster
// releases the object it hands over, the receiver acquires it.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define TSAN_RELEASE(p) __tsan_release(p)
#define TSAN_ACQUIRE(p) __tsan_acquire(p)
#else
#define TSAN_RELEASE(p) ((void)(p))
#define TSAN_ACQUIRE(p) ((void)(p))
#endif
