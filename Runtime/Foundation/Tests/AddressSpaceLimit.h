#pragma once
// Tests: limits this process's address space to what it has mapped now plus some room, so that
// the next large mapping (a thread's stack) fails while small allocations still succeed. Meant
// for a child process (EXPECT_EXIT): the limit stays. A sanitizer build reserves its shadow
// memory and cannot run under a limit (ZELVA_TEST_SANITIZED_BUILD is then defined).

#include <cstdio>
#include <cstddef>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELVA_TEST_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELVA_TEST_SANITIZED_BUILD 1
#endif
#endif

namespace testlimits
{
// False when the mapped size is unknown or the limit cannot be set.
inline bool LimitAddressSpaceToMappedPlus(std::size_t room)
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return false;
    char line[256];
    unsigned long kib = 0;
    while (std::fgets(line, sizeof(line), status) != nullptr)
        if (std::sscanf(line, "VmSize: %lu kB", &kib) == 1)
            break;
    std::fclose(status);
    if (kib == 0)
        return false;
    const rlim_t limit = rlim_t(kib) * 1024 + rlim_t(room);
    struct rlimit value = {limit, limit};
    return setrlimit(RLIMIT_AS, &value) == 0;
}
} // namespace testlimits
