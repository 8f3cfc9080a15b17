#include "Plugin/kernel/IO/Zip.h"

#include <new>

#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/IO/Stream.h"

namespace nbprv
{
namespace
{
constexpr uint32_t kLocalHeaderSize = 30; // signature and the 26 header bytes
constexpr uint16_t kFlagDataDescriptor = 1u << 3;
constexpr uint32_t kZip64Size = 0xFFFFFFFFu;

// The three operations the walk needs, over a stream or a file back end.
struct StreamSource
{
    IStream& stream;
    uint32_t Tell() { return stream.GetPosition(); }
    uint32_t Read(void* buffer, uint32_t count) { return stream.Read(buffer, count); }
    bool SeekCurrent(int32_t offset) { return stream.Seek(offset, SeekOrigin::Current); }
    // Positions are unsigned 32-bit; the seek rule adds the offset as unsigned, so every
    // position is reachable from the start.
    bool SeekBegin(uint32_t position)
    {
        return stream.Seek(static_cast<int32_t>(position), SeekOrigin::Begin);
    }
};

struct FileSource
{
    FileInterface& file;
    uint32_t Tell() { return file.Tell(); }
    uint32_t Read(void* buffer, uint32_t count) { return file.Read(buffer, count); }
    bool SeekCurrent(int32_t offset) { return file.Seek(offset, 1); }
    bool SeekBegin(uint32_t position)
    {
        // The file back ends take a signed offset from the start.
        if (position > static_cast<uint32_t>(INT32_MAX))
            return false;
        return file.Seek(static_cast<int32_t>(position), 0);
    }
};

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

template <typename Source> int FirstEntry(Source source, std::shared_ptr<zip_entry_t>& out)
{
    out.reset();
    for (;;)
    {
        const uint32_t headerPosition = source.Tell();
        uint8_t signatureBytes[4];
        if (source.Read(signatureBytes, 4) != 4)
            return -3;
        const uint32_t signature = Le32(signatureBytes);
        if (signature == kZipCentralHeaderSignature)
            return 0;
        if (signature == kZipDataDescriptorSignature)
        {
            // CRC-32 and the two sizes; the loop moves forward by at least 16 bytes each time.
            if (!source.SeekCurrent(12))
                return -3;
            continue;
        }
        if (signature != kZipLocalHeaderSignature)
            return -2;

        uint8_t header[kLocalHeaderSize - 4];
        if (source.Read(header, sizeof(header)) != sizeof(header))
            return -3;
        const uint16_t flags = Le16(header + 2);
        const uint16_t method = Le16(header + 4);
        const uint32_t compressedSize = Le32(header + 14);
        const uint32_t size = Le32(header + 18);
        const uint16_t nameLength = Le16(header + 22);
        const uint16_t extraLength = Le16(header + 24);

        // Without the compressed size the next header cannot be found: a compressed entry whose
        // sizes follow its data, or sizes kept in a zip64 extra field.
        if (((flags & kFlagDataDescriptor) != 0 && compressedSize == 0 && method != 0) ||
            compressedSize == kZip64Size || size == kZip64Size)
            return -2;

        const uint64_t offset = uint64_t{headerPosition} + kLocalHeaderSize + nameLength + extraLength;
        if (offset > UINT32_MAX)
            return -3;

        std::shared_ptr<zip_entry_t> entry(new (std::nothrow) zip_entry_t);
        if (!entry)
            return -1;
        entry->offset = static_cast<uint32_t>(offset);
        entry->size = size;
        entry->method = method;
        entry->compressedSize = compressedSize;
        entry->name.resize(nameLength);
        if (nameLength > 0 && source.Read(entry->name.data(), nameLength) != nameLength)
            return -1;
        out = std::move(entry);
        return 0;
    }
}

template <typename Source> int NextEntry(Source source, std::shared_ptr<zip_entry_t>& current)
{
    if (!current)
        return -3;
    // Added in 64 bits: a crafted size must not wrap back to an earlier header.
    const uint64_t next = uint64_t{current->offset} + current->compressedSize;
    current.reset();
    if (next > UINT32_MAX)
        return -3;
    const auto target = static_cast<uint32_t>(next);
    if (!source.SeekBegin(target) || source.Tell() != target)
        return -3;
    return FirstEntry(source, current);
}
} // namespace

int ZipFirstEntry(std::shared_ptr<IStream> stream, std::shared_ptr<zip_entry_t>& out)
{
    out.reset();
    if (!stream)
        return -3;
    return FirstEntry(StreamSource{*stream}, out);
}

int ZipNextEntry(std::shared_ptr<IStream> stream, std::shared_ptr<zip_entry_t>& current)
{
    if (!stream)
    {
        current.reset();
        return -3;
    }
    return NextEntry(StreamSource{*stream}, current);
}

int ZipFirstEntry(std::shared_ptr<FileInterface> file, std::shared_ptr<zip_entry_t>& out)
{
    out.reset();
    if (!file)
        return -3;
    return FirstEntry(FileSource{*file}, out);
}

int ZipNextEntry(std::shared_ptr<FileInterface> file, std::shared_ptr<zip_entry_t>& current)
{
    if (!file)
    {
        current.reset();
        return -3;
    }
    return NextEntry(FileSource{*file}, current);
}
} // namespace nbprv
