// The download cache's "__info" files as found on disk: the entry reader (with and without
// its name list) and the cache reader.

#include "Fuzz/FuzzTargets.h"
#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/CachingManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = ZelvaFuzzScratchFolder();
    const std::string path = folder + "/__info";
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    int64_t time = 0;
    std::vector<std::string> names;
    ReadCacheInfoFile(folder, &time, &names);
    ReadCacheInfoFile(folder, &time, nullptr);
    uint64_t expiration = 0, third = 0;
    Cache::ReadInfoFile(folder, &expiration, &third);
    return 0;
}
