// Feeds arbitrary blocks to the LZMA one-call decoder (properties header, then raw data). The
// first two bytes give the destination's size, the rest is the block; both live in buffers
// of exactly their size, so a read or write past either is caught. A success must report
// the header and no more bytes than were given, and no more output than fits.
#include "Runtime/Foundation/Files/Decompressor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static Decompressor* decompressor = CreateDecompressor(kCompressionLZMA, kMemFile);
    const size_t capacity = size_t(data[0]) | size_t(data[1]) << 8;
    std::vector<uint8_t> source(data + 2, data + size);
    std::vector<uint8_t> destination(capacity);
    size_t sourceSize = source.size();
    size_t destinationSize = destination.size();
    const bool ok =
        decompressor->Decompress(source.empty() ? data : source.data(), &sourceSize,
                                 destination.empty() ? nullptr : destination.data(), &destinationSize);
    if (ok && (sourceSize < 5 || sourceSize > source.size() || destinationSize > capacity))
        abort();
    return 0;
}
