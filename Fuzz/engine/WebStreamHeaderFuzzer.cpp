// The web stream container from the network: the header parser, the directory parse of the
// data block after it, and the stored stream fed through a memory writer.

#include "Runtime/Web/WebStream.h"
#include "Runtime/Web/WebStreamWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WebStreamHeader header;
    const int result = ParseWebStreamHeader(header, data, data + size);
    std::vector<WebStreamFileEntry> entries;
    std::string error;
    if (result == kWebStreamHeaderValid && header.headerSize <= size)
    {
        const uint8_t* block = data + header.headerSize;
        const size_t blockSize = size - header.headerSize;
        WebStreamWriter::ParseDirectory(block, blockSize, entries, error, blockSize);
        if (!header.compressed && blockSize < 65536)
        {
            // The whole stored block through the raw writer (in two pieces), as a stream would.
            RawMemoryWriter writer{uint32_t(blockSize)};
            const uint32_t half = uint32_t(blockSize / 2);
            writer.Feed(block, half);
            writer.Feed(block + half, uint32_t(blockSize - half));
            writer.Finish();
        }
    }
    else
        WebStreamWriter::ParseDirectory(data, size, entries, error);
    return 0;
}
