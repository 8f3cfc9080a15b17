/*
 * Packs named files into one byte block and wraps it in a container header, running the block
 * through liblzma first when asked. BuildWebStream drives the whole path: BuildDataBlock puts a
 * directory ahead of the file bytes, CompressLzma may shrink the result, and WrapDataBlock
 * prefixes the header. The steps hand byte vectors along and share no changing state, so each can
 * be called alone. Integers in the directory and header are big-endian, while the size in the LZMA
 * framing is little-endian.
 */
#include "Tools/WebStreamBuilder/WebStreamBuilder.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

namespace webstreambuilder
{
namespace
{
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
} // namespace

// Offsets count from the start of the block, so the directory's full length is summed before the
// first entry is written. Files "a" of 10 bytes and "bc" of 5 give 4 + 10 + 11 = 25, hence offsets
// 25 and 35.
std::vector<uint8_t> BuildDirectory(const std::vector<std::pair<std::string, uint32_t>>& files)
{
    size_t directorySize = 4;
    for (const auto& file : files)
        directorySize += file.first.size() + 1 + 8;
    std::vector<uint8_t> block;
    PutU32(block, uint32_t(files.size()));
    uint32_t offset = uint32_t(directorySize);
    for (const auto& file : files)
    {
        PutString(block, file.first);
        PutU32(block, offset);
        PutU32(block, file.second);
        offset += file.second;
    }
    return block;
}

std::vector<uint8_t> BuildDataBlock(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<std::pair<std::string, uint32_t>> sizes;
    for (const auto& file : files)
        sizes.emplace_back(file.first, uint32_t(file.second.size()));
    std::vector<uint8_t> block = BuildDirectory(sizes);
    // The bytes follow in directory order without padding, because the offsets were summed that
    // way.
    for (const auto& file : files)
        block.insert(block.end(), file.second.begin(), file.second.end());
    return block;
}

std::vector<uint8_t> CompressLzma(const std::vector<uint8_t>& block, uint32_t dictionarySize)
{
    return CompressLzmaWithZeros(block, 0, dictionarySize);
}

// An empty result means the encoder failed; success leaves at least the 13 framing bytes.
std::vector<uint8_t> CompressLzmaWithZeros(const std::vector<uint8_t>& block, uint64_t zeros,
                                           uint32_t dictionarySize)
{
    lzma_options_lzma options;
    // Long runs of zeros compress as well, and several times faster, at the fast preset.
    lzma_lzma_preset(&options, zeros > 0 ? 1 : 6);
    options.dict_size = dictionarySize;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(13);
    uint32_t propertiesSize = 0;
    lzma_properties_size(&propertiesSize, &filters[0]);
    lzma_properties_encode(&filters[0], out.data());
    const uint64_t size = block.size() + zeros;
    for (int i = 0; i < 8; ++i)
        out[5 + i] = uint8_t(size >> (8 * i));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return {};
    static const std::vector<uint8_t> s_Zeros(1 << 20, 0);
    stream.next_in = block.data();
    stream.avail_in = block.size();
    uint64_t zerosLeft = zeros;
    uint8_t buffer[65536];
    for (;;)
    {
        // Zeros are fed only once the previous input is used up, which keeps them behind the
        // block. 2.5 MiB of them go in as pieces of 1, 1 and 0.5 MiB from the same buffer.
        if (stream.avail_in == 0 && zerosLeft > 0)
        {
            const size_t step = size_t(std::min<uint64_t>(zerosLeft, s_Zeros.size()));
            stream.next_in = s_Zeros.data();
            stream.avail_in = step;
            zerosLeft -= step;
        }
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        // LZMA_FINISH starts with the last piece and is repeated until LZMA_STREAM_END, since the
        // remaining output may fill the buffer several times.
        const lzma_ret result = lzma_code(&stream, zerosLeft > 0 ? LZMA_RUN : LZMA_FINISH);
        out.insert(out.end(), buffer, buffer + (sizeof(buffer) - stream.avail_out));
        if (result == LZMA_STREAM_END)
            break;
        if (result != LZMA_OK)
        {
            lzma_end(&stream);
            return {};
        }
    }
    lzma_end(&stream);
    return out;
}

std::vector<uint8_t> BuildWebStream(const std::vector<std::pair<std::string, std::string>>& files,
                                    const BuildOptions& options)
{
    const std::vector<uint8_t> block = BuildDataBlock(files);
    return WrapDataBlock(options.compressed ? CompressLzma(block, options.dictionarySize) : block,
                         uint32_t(block.size()), options);
}

// The stored bytes are not examined: they must already have the form options.compressed names, and
// blockSize is their unpacked length.
std::vector<uint8_t> WrapDataBlock(const std::vector<uint8_t>& stored, uint32_t blockSize,
                                   const BuildOptions& options)
{
    std::vector<uint8_t> header;
    PutString(header, options.compressed ? "ZelvaWeb" : "ZelvaRaw");
    PutU32(header, options.version);
    PutString(header, "5.x.x");
    PutString(header, "5.2.3f1");
    PutU32(header, 0); // reserved
    const size_t sizeAt = header.size();
    PutU32(header, 0); // header size, patched below
    PutU32(header, 1); // levels to download
    PutU32(header, 1); // level count
    const size_t levelAt = header.size();
    PutU32(header, 0);
    PutU32(header, blockSize);
    const size_t completeAt = header.size();
    if (options.version >= 2)
        PutU32(header, 0);
    if (options.version >= 3)
        PutU32(header, 0);
    const uint32_t headerSize = uint32_t(header.size());
    const uint32_t complete = headerSize + uint32_t(stored.size());
    auto patch = [&header](size_t at, uint32_t value)
    {
        header[at] = uint8_t(value >> 24);
        header[at + 1] = uint8_t(value >> 16);
        header[at + 2] = uint8_t(value >> 8);
        header[at + 3] = uint8_t(value);
    };
    // The sizes are known only now that the version-dependent fields are in place. For version 3
    // with 100 stored bytes the header is 59 bytes and the complete size 159; versions 1 and 2
    // have headers of 51 and 55.
    patch(sizeAt, headerSize);
    patch(levelAt, uint32_t(stored.size()));
    if (options.version >= 2)
        patch(completeAt, complete);
    header.insert(header.end(), stored.begin(), stored.end());
    return header;
}
} // namespace webstreambuilder
