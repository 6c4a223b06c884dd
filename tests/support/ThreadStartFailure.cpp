// Lets a test see what code does when the system refuses to start a thread, which no real machine can be made
// to do on demand (the process limit does not apply to root). In the plain build pthread_create is replaced: it
// forwards to the C library's own unless a ScopedThreadStartFailure exists. Sanitiser builds keep their own
// pthread_create, and there the failure is not available.
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

#ifndef HLC_INTERPOSE_LIBC
 #define HLC_INTERPOSE_LIBC 0
#endif

namespace
{
std::atomic<int> refusingScopes { 0 };
} // namespace

#if HLC_INTERPOSE_LIBC
extern "C" __attribute__ ((visibility ("default"))) int pthread_create (pthread_t* thread, const pthread_attr_t* attributes,
                                                                        void* (*start) (void*), void* argument) noexcept
{
    if (refusingScopes.load() > 0)
        return EAGAIN;

    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto systemCreate = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));
    return systemCreate (thread, attributes, start, argument);
}
#endif

namespace hlc::test
{

ScopedThreadStartFailure::ScopedThreadStartFailure() { refusingScopes.fetch_add (1); }
ScopedThreadStartFailure::~ScopedThreadStartFailure() { refusingScopes.fetch_sub (1); }

bool ScopedThreadStartFailure::isAvailable() noexcept
{
    return HLC_INTERPOSE_LIBC != 0;
}

} // namespace hlc::test
