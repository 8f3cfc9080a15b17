// A test allocator preloaded into the player (LD_PRELOAD): it serves every allocation from the
// C library's own functions, and once the file named by ZELVA_ALLOC_CRASH_TRIGGER exists, the
// next malloc (ZELVA_ALLOC_CRASH=malloc) or free (=free) raises SIGSEGV from inside itself, as
// a fault inside the allocator would. The crash path then runs where a real allocator would
// hold its lock: any allocation it makes on that thread would wait for ever, so the shim ends
// the process at once with exit code 86 and says which function was called.

#define _GNU_SOURCE
#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* block);

enum
{
    kModeUnread,
    kModeOff,
    kModeMalloc,
    kModeFree
};

static atomic_int g_Mode = kModeUnread;
static atomic_int g_Fired;
static atomic_llong g_NextLook;
static char g_Trigger[1024];
static __thread int t_InCrashPath __attribute__((tls_model("initial-exec")));

static long long NowMilliseconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The environment is read once the C library is set up (allocations come earlier, from the
// loader); until then the shim only passes allocations on. getenv takes no memory.
__attribute__((constructor)) static void ReadMode(void)
{
    const char* which = getenv("ZELVA_ALLOC_CRASH");
    const char* trigger = getenv("ZELVA_ALLOC_CRASH_TRIGGER");
    int mode = kModeOff;
    if (which != NULL && trigger != NULL && strlen(trigger) < sizeof(g_Trigger))
    {
        strcpy(g_Trigger, trigger);
        mode = strcmp(which, "malloc") == 0 ? kModeMalloc : strcmp(which, "free") == 0 ? kModeFree : kModeOff;
    }
    atomic_store(&g_Mode, mode);
}

static int Mode(void)
{
    return atomic_load(&g_Mode);
}

static void Reentered(const char* function)
{
    static const char kText[] = "allocator crash shim: the crash path called ";
    if (write(2, kText, sizeof(kText) - 1) < 0 || write(2, function, strlen(function)) < 0 ||
        write(2, "\n", 1) < 0)
    {
    }
    _exit(86);
}

// Raises the fault once, on the first call of the chosen function after the trigger appears
// (looked for at most every 20 ms, so the allocator stays fast).
static void MaybeCrash(int mode)
{
    if (Mode() != mode || atomic_load(&g_Fired))
        return;
    const long long now = NowMilliseconds();
    if (now < atomic_load(&g_NextLook))
        return;
    atomic_store(&g_NextLook, now + 20);
    if (access(g_Trigger, F_OK) != 0)
        return;
    if (atomic_exchange(&g_Fired, 1))
        return;
    t_InCrashPath = 1;
    raise(SIGSEGV);
    t_InCrashPath = 0;
}

void* malloc(size_t size)
{
    if (t_InCrashPath)
        Reentered("malloc");
    MaybeCrash(kModeMalloc);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    if (t_InCrashPath)
        Reentered("calloc");
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    if (t_InCrashPath)
        Reentered("realloc");
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size)
{
    if (t_InCrashPath)
        Reentered("memalign");
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    if (t_InCrashPath)
        Reentered("aligned_alloc");
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (t_InCrashPath)
        Reentered("posix_memalign");
    void* block = __libc_memalign(alignment, size);
    if (block == NULL)
        return 12; // ENOMEM
    *out = block;
    return 0;
}

void free(void* block)
{
    if (t_InCrashPath)
        Reentered("free");
    if (block != NULL)
        MaybeCrash(kModeFree);
    __libc_free(block);
}
