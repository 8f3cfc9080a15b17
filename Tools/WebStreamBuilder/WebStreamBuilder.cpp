#include "Tools/WebStreamBuilder/WebStreamBuilder.h"

#include <lzma.h>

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

std::vector<uint8_t> BuildDataBlock(const std::vector<std::pair<std::string, std::string>>& files)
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
        PutU32(block, uint32_t(file.second.size()));
        offset += uint32_t(file.second.size());
    }
    for (const auto& file : files)
        block.insert(block.end(), file.second.begin(), file.second.end());
    return block;
}

std::vector<uint8_t> CompressLzma(const std::vector<uint8_t>& block, uint32_t dictionarySize)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = dictionarySize;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(13);
    uint32_t propertiesSize = 0;
    lzma_properties_size(&propertiesSize, &filters[0]);
    lzma_properties_encode(&filters[0], out.data());
    const uint64_t size = block.size();
    for (int i = 0; i < 8; ++i)
        out[5 + i] = uint8_t(size >> (8 * i));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return {};
    stream.next_in = block.data();
    stream.avail_in = block.size();
    uint8_t buffer[65536];
    for (;;)
    {
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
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
    const std::vector<uint8_t> stored =
        options.compressed ? CompressLzma(block, options.dictionarySize) : block;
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
    PutU32(header, uint32_t(block.size()));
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
    patch(sizeAt, headerSize);
    patch(levelAt, uint32_t(stored.size()));
    if (options.version >= 2)
        patch(completeAt, complete);
    header.insert(header.end(), stored.begin(), stored.end());
    return header;
}
} // namespace webstreambuilder
