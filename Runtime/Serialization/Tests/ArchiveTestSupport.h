#pragma once
// Builds archive files in memory for tests, benchmarks and fuzz seeds: the current layout
// with blocks stored raw, LZMA- or LZ4-compressed, and the legacy web layout (one LZMA stream
// holding its directory), and headers that lie about their block table; the process's peak
// resident memory, to show what reading one costs. Numbers are written big-endian as the reader
// expects.

#include <lz4.h>
#include <lzma.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace archivetest
{
typedef std::vector<uint8_t> ArchiveBytes;

inline void PutU16(ArchiveBytes& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void PutU32(ArchiveBytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
inline void PutU64(ArchiveBytes& out, uint64_t v)
{
    PutU32(out, uint32_t(v >> 32));
    PutU32(out, uint32_t(v));
}
inline void PutText(ArchiveBytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Text that compresses and has back references.
inline ArchiveBytes ArchivePatternBytes(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"archive ", "block ", "stream ", "zelva ", "node\n", "0123456789"};
    ArchiveBytes bytes;
    bytes.reserve(size + 16);
    uint32_t state = seed;
    while (bytes.size() < size)
    {
        state = state * 1103515245u + 12345u;
        const char* word = kWords[(state >> 16) % 6];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    bytes.resize(size);
    return bytes;
}

// The block decoders' LZMA form: 5 property bytes, then raw LZMA1 data (with the end mark
// when asked, else of the known size).
inline ArchiveBytes CompressArchiveLzma(const ArchiveBytes& data, bool endMark)
{
    const uint32_t dictionary = 1u << 20;
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof(options));
    lzma_lzma_preset(&options, 1);
    options.dict_size = dictionary;
    if (!endMark)
    {
        options.ext_flags = 0;
        options.ext_size_low = uint32_t(data.size());
        options.ext_size_high = 0;
    }
    lzma_filter filters[2] = {{endMark ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    ArchiveBytes out(data.size() + data.size() / 2 + 1024);
    out[0] = uint8_t((options.pb * 5 + options.lp) * 9 + options.lc);
    for (int i = 0; i < 4; ++i)
        out[size_t(1 + i)] = uint8_t(dictionary >> (8 * i));
    size_t position = 5;
    if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &position,
                               out.size()) != LZMA_OK)
        return ArchiveBytes();
    out.resize(position);
    return out;
}

inline ArchiveBytes CompressArchiveLz4(const ArchiveBytes& data)
{
    ArchiveBytes out(size_t(LZ4_compressBound(int(data.size()))));
    const int size =
        LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                             int(data.size()), int(out.size()));
    out.resize(size > 0 ? size_t(size) : 0);
    return out;
}

// The LZ4 block form of `size` zero bytes (at least 16), built directly: one literal, one match
// as long as the rest allows, five closing literals. About size / 255 bytes, made at once
// however large the size (a header that lies about its table needs a real one that large).
inline ArchiveBytes ArchiveLz4Zeros(uint64_t size)
{
    ArchiveBytes out;
    uint64_t match = size - 1 - 5; // the match's length; LZ4 counts it from 4
    out.push_back(0x1F);           // one literal, a match of 15 + 4 or more
    out.push_back(0);
    out.push_back(1); // offset 1, little-endian
    out.push_back(0);
    uint64_t rest = match - 4 - 15;
    out.insert(out.end(), size_t(rest / 255), 0xFF);
    out.push_back(uint8_t(rest % 255));
    out.push_back(0x50); // five literals, no match
    out.insert(out.end(), 5, 0);
    return out;
}

struct ArchiveBlockSpec
{
    ArchiveBytes data;
    int kind = 0;          // 0 none, 1 LZMA, 2 LZ4
    bool streamed = false; // the 0x40 block flag
    bool storeRaw = false; // keep the bytes uncompressed but declare the kind
};

struct ArchiveNodeSpec
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    std::string path;
};

struct ArchiveLayoutOptions
{
    uint32_t formatVersion = 6;
    int tableKind = 0;         // compression of the block table
    bool tableAtEnd = false;   // header flag 0x80
    bool withDirectory = true; // header flag 0x40
    uint32_t extraFlags = 0;   // added to the header flags as they are
};

inline ArchiveBytes EncodeArchiveBlock(const ArchiveBlockSpec& block)
{
    if (block.storeRaw || block.kind == 0)
        return block.data;
    if (block.kind == 1)
        return CompressArchiveLzma(block.data, block.streamed);
    return CompressArchiveLz4(block.data);
}

// A "ZelvaFS" archive of the blocks and nodes.
inline ArchiveBytes BuildCurrentArchive(const std::vector<ArchiveBlockSpec>& blocks,
                                        const std::vector<ArchiveNodeSpec>& nodes,
                                        const ArchiveLayoutOptions& options = ArchiveLayoutOptions())
{
    std::vector<ArchiveBytes> stored;
    ArchiveBytes table(16, 0xAB); // hash
    PutU32(table, uint32_t(blocks.size()));
    for (const ArchiveBlockSpec& block : blocks)
    {
        stored.push_back(EncodeArchiveBlock(block));
        PutU32(table, uint32_t(block.data.size()));
        PutU32(table, uint32_t(stored.back().size()));
        PutU16(table, uint16_t(block.kind | (block.streamed ? 0x40 : 0)));
    }
    if (options.withDirectory)
    {
        PutU32(table, uint32_t(nodes.size()));
        for (const ArchiveNodeSpec& node : nodes)
        {
            PutU64(table, node.offset);
            PutU64(table, node.size);
            PutU32(table, node.flags);
            PutText(table, node.path);
        }
    }
    ArchiveBytes packedTable = table;
    if (options.tableKind == 1)
        packedTable = CompressArchiveLzma(table, false);
    else if (options.tableKind >= 2)
        packedTable = CompressArchiveLz4(table);

    const std::string minimum = "5.x.x", engine = "5.6.7f1";
    uint32_t flags = uint32_t(options.tableKind) | (options.withDirectory ? 0x40u : 0u) |
                     (options.tableAtEnd ? 0x80u : 0u) | options.extraFlags;
    size_t headerLength = 7 + minimum.size() + engine.size() + 27;
    size_t dataSize = 0;
    for (const ArchiveBytes& s : stored)
        dataSize += s.size();
    uint64_t total = headerLength + packedTable.size() + dataSize;

    ArchiveBytes out;
    PutText(out, "ZelvaFS");
    PutU32(out, options.formatVersion);
    PutText(out, minimum);
    PutText(out, engine);
    PutU64(out, total);
    PutU32(out, uint32_t(packedTable.size()));
    PutU32(out, uint32_t(table.size()));
    PutU32(out, flags);
    if (!options.tableAtEnd)
        out.insert(out.end(), packedTable.begin(), packedTable.end());
    for (const ArchiveBytes& s : stored)
        out.insert(out.end(), s.begin(), s.end());
    if (options.tableAtEnd)
        out.insert(out.end(), packedTable.begin(), packedTable.end());
    return out;
}

// A "ZelvaFS" header whose block table is `packed` (of compression kind `kind`, declared to
// unpack to `declared` bytes), then `data`.
inline ArchiveBytes BuildArchiveWithTable(const ArchiveBytes& packed, uint32_t declared, int kind,
                                          const ArchiveBytes& data = {})
{
    ArchiveBytes out;
    PutText(out, "ZelvaFS");
    PutU32(out, 6);
    PutText(out, "5.x.x");
    PutText(out, "5.6.7f1");
    PutU64(out, 7 + 1 + 5 + 1 + 7 + 1 + 24 + packed.size() + data.size());
    PutU32(out, uint32_t(packed.size()));
    PutU32(out, declared);
    PutU32(out, 0x40u | uint32_t(kind));
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The process's peak resident memory (kB) since the last reset; false when it cannot be reset.
inline bool ResetPeakResident()
{
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

inline uint64_t PeakResidentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof(line), status) != nullptr)
        if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

// A legacy "ZelvaWeb" archive: one LZMA stream (properties, an 8-byte length field, data)
// whose uncompressed bytes begin with the directory of the named files.
inline ArchiveBytes BuildWebArchive(const std::vector<std::pair<std::string, ArchiveBytes>>& files,
                                    ArchiveBytes* uncompressedOut = nullptr)
{
    ArchiveBytes directory;
    size_t directorySize = 4;
    for (const auto& file : files)
        directorySize += file.first.size() + 1 + 8;
    PutU32(directory, uint32_t(files.size()));
    uint32_t offset = uint32_t(directorySize);
    for (const auto& file : files)
    {
        PutText(directory, file.first);
        PutU32(directory, offset);
        PutU32(directory, uint32_t(file.second.size()));
        offset += uint32_t(file.second.size());
    }
    ArchiveBytes content = directory;
    for (const auto& file : files)
        content.insert(content.end(), file.second.begin(), file.second.end());
    ArchiveBytes packed = CompressArchiveLzma(content, true);
    ArchiveBytes stream(packed.begin(), packed.begin() + 5);
    PutU64(stream, content.size()); // the length field the decoder must not see
    stream.insert(stream.end(), packed.begin() + 5, packed.end());

    ArchiveBytes header;
    PutText(header, "ZelvaWeb");
    PutU32(header, 3); // format version: no hash, total size and one skipped word
    PutText(header, "5.x.x");
    PutText(header, "5.6.7f1");
    size_t headerSize = header.size() + 4 * 4 + 8 + 8;
    PutU32(header, 0);
    PutU32(header, uint32_t(headerSize));
    PutU32(header, 1);
    PutU32(header, 1);
    PutU32(header, uint32_t(stream.size()));
    PutU32(header, uint32_t(content.size()));
    PutU32(header, uint32_t(headerSize + stream.size()));
    PutU32(header, 0);
    header.insert(header.end(), stream.begin(), stream.end());
    if (uncompressedOut != nullptr)
        *uncompressedOut = content;
    return header;
}
} // namespace archivetest
