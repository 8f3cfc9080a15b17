// Opens arbitrary bytes as an archive held in memory and reads what it declares: every node
// (capped), the stream from its start in steps, and a listing. Damaged headers, tables and
// blocks must end in an error result, never a crash, an out-of-bounds access or an
// allocation the input cannot justify.
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"
#include "Runtime/Serialization/Files/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader may keep the buffer until it is destroyed: a private copy of exactly the
    // input's size, so any read past it is caught.
    std::vector<uint8_t> archive(data, data + size);
    FileSystemEntry entry;
    MakeMemoryBufferEntry(entry, kMemFile, kFileRead, archive.empty() ? nullptr : archive.data(),
                          archive.size(), false);
    ArchiveStorageReader reader;
    const int result = reader.Open(entry);
    if (result != 0)
    {
        if (result != 1 && result != -1)
            abort();
        return 0;
    }
    const uint64_t kReadCap = 1 << 16;
    std::vector<uint8_t> buffer(kReadCap);
    uint64_t position = 0;
    for (int step = 0; step < 16 && position < reader.GetUncompressedSize(); ++step)
    {
        uint64_t got = 0;
        if (!reader.Read(position, kReadCap, buffer.data(), &got) || got == 0)
            break;
        if (got > kReadCap)
            abort();
        position += got;
    }
    std::vector<ArchiveStorageNode> nodes = reader.GetNodes();
    for (size_t i = 0; i < nodes.size() && i < 8; ++i)
    {
        uint64_t got = 0;
        uint64_t want = nodes[i].size < kReadCap ? nodes[i].size : kReadCap;
        if (reader.Read(nodes[i].offset, want, buffer.data(), &got) && got > want)
            abort();
    }
    dynamic_array<FileEntryInfo> listing;
    reader.ListNodes("", listing, 0);
    if (listing.size() != nodes.size())
        abort();
    return 0;
}
