// Lets a test prove that a piece of real-time code touches the heap not at all. Only calls made on a thread
// that asked for counting are counted.
//
// JUCE's containers and buffers (Array, MidiBuffer, AudioBuffer, HeapBlock) allocate with malloc/realloc and
// free, not with operator new, so in the plain build the C allocation functions themselves are replaced: each
// counts and forwards to the C library's own allocator, which glibc exports as __libc_*. Everything else in the
// process (libstdc++'s operator new, JUCE, the C library's internal calls) lands here through the dynamic
// linker. Sanitiser builds keep the sanitiser's allocator, so there only operator new is counted.
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#ifndef HLC_INTERPOSE_LIBC
 #define HLC_INTERPOSE_LIBC 0
#endif

namespace
{
// Initial-exec TLS: reaching these never calls into the allocator, which matters inside malloc itself.
__attribute__ ((tls_model ("initial-exec"))) thread_local bool countingOnThisThread = false;
__attribute__ ((tls_model ("initial-exec"))) thread_local long long heapCallsOnThisThread = 0;

}
#include <execinfo.h>
#include <unistd.h>
namespace {
__attribute__ ((tls_model ("initial-exec"))) thread_local bool tracing = false;
inline void countHeapCall() noexcept
{
    if (countingOnThisThread)
    {
        ++heapCallsOnThisThread;
        if (! tracing && getenv ("HLC_ALLOC_TRACE"))
        {
            tracing = true;
            void* frames[30];
            int n = backtrace (frames, 30);
            write (2, "----\n", 5);
            backtrace_symbols_fd (frames, n, 2);
            tracing = false;
        }
    }
}
} // namespace

#if HLC_INTERPOSE_LIBC

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);

#define HLC_EXPORTED __attribute__ ((visibility ("default")))

HLC_EXPORTED void* malloc (std::size_t size)
{
    countHeapCall();
    return __libc_malloc (size);
}

HLC_EXPORTED void* calloc (std::size_t count, std::size_t size)
{
    countHeapCall();
    return __libc_calloc (count, size);
}

HLC_EXPORTED void* realloc (void* p, std::size_t size)
{
    countHeapCall();
    return __libc_realloc (p, size);
}

HLC_EXPORTED void free (void* p)
{
    if (p != nullptr)
        countHeapCall();

    __libc_free (p);
}

HLC_EXPORTED void* memalign (std::size_t alignment, std::size_t size)
{
    countHeapCall();
    return __libc_memalign (alignment, size);
}

HLC_EXPORTED void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countHeapCall();
    return __libc_memalign (alignment, size);
}

HLC_EXPORTED int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    countHeapCall();
    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

HLC_EXPORTED void* valloc (std::size_t size)
{
    countHeapCall();
    return __libc_valloc (size);
}

HLC_EXPORTED void* pvalloc (std::size_t size)
{
    countHeapCall();
    return __libc_pvalloc (size);
}
} // extern "C"

#endif

namespace
{
void* allocate (std::size_t size)
{
    // In the plain build malloc counts the call itself.
    if (! HLC_INTERPOSE_LIBC)
        countHeapCall();

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (! HLC_INTERPOSE_LIBC)
        countHeapCall();

    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (! HLC_INTERPOSE_LIBC && p != nullptr)
        countHeapCall();

    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace hlc::test
{

ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (heapCallsOnThisThread), wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingOnThisThread = wasCounting;
}

long long ScopedAllocationCounter::count() const noexcept
{
    return heapCallsOnThisThread - startCount;
}

bool ScopedAllocationCounter::seesCAllocations() noexcept
{
    return HLC_INTERPOSE_LIBC != 0;
}

} // namespace hlc::test
