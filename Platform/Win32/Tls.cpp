#include "Platform/Win32/Tls.h"

#include <atomic>
#include <pthread.h>

namespace win32
{
namespace
{
// POSIX keys are small integers; a bitmap of the keys this layer created lets the getters
// refuse an index that was never allocated or was freed.
constexpr std::uint32_t kMaxKeys = 1024;
std::atomic<std::uint64_t> g_LiveKeys[kMaxKeys / 64];

bool IsLive(std::uint32_t index)
{
    return index < kMaxKeys &&
           (g_LiveKeys[index / 64].load(std::memory_order_acquire) & (std::uint64_t(1) << (index % 64))) != 0;
}
} // namespace

std::uint32_t TlsAlloc()
{
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0)
        return kTlsOutOfIndexes;
    if (key >= kMaxKeys)
    {
        pthread_key_delete(key);
        return kTlsOutOfIndexes;
    }
    g_LiveKeys[key / 64].fetch_or(std::uint64_t(1) << (key % 64), std::memory_order_release);
    return std::uint32_t(key);
}

bool TlsFree(std::uint32_t index)
{
    if (!IsLive(index))
        return false;
    g_LiveKeys[index / 64].fetch_and(~(std::uint64_t(1) << (index % 64)), std::memory_order_release);
    return pthread_key_delete(pthread_key_t(index)) == 0;
}

void* TlsGetValue(std::uint32_t index)
{
    if (!IsLive(index))
        return nullptr;
    return pthread_getspecific(pthread_key_t(index));
}

bool TlsSetValue(std::uint32_t index, void* value)
{
    if (!IsLive(index))
        return false;
    return pthread_setspecific(pthread_key_t(index), value) == 0;
}
} // namespace win32
