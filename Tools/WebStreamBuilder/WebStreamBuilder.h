#pragma once
// Our bundle builder's container step: packs named files into a web stream, stored
// ("ZelvaRaw") or LZMA-compressed ("ZelvaWeb"), one level covering the whole data block.
// Used by the tests, the benchmark and the fuzz seeds; the files are typically serialized
// files written by Tools/SerializedFileWriter.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace webstreambuilder
{
struct BuildOptions
{
    bool compressed = false;
    uint32_t version = 3;
    // The LZMA dictionary size (the engine's shared block serves 8 MiB dictionaries).
    uint32_t dictionarySize = 8388608;
};

// The data block: file count, directory (name, offset, size), then the files' bytes.
std::vector<uint8_t> BuildDataBlock(const std::vector<std::pair<std::string, std::string>>& files);
// The LZMA framing of a block: 5 property bytes, the size as 64-bit little-endian, the stream.
std::vector<uint8_t> CompressLzma(const std::vector<uint8_t>& block, uint32_t dictionarySize);
// The same framing for `block` followed by `zeros` zero bytes, made in steps without holding
// the zeros: streams that unpack to far more than they weigh, for tests of size limits.
std::vector<uint8_t> CompressLzmaWithZeros(const std::vector<uint8_t>& block, uint64_t zeros,
                                           uint32_t dictionarySize);
// A directory alone for files of the given names and sizes, laid out one after another.
std::vector<uint8_t> BuildDirectory(const std::vector<std::pair<std::string, uint32_t>>& files);
// The container around stored data (compressed as options say) that unpacks to a block of
// `blockSize` bytes.
std::vector<uint8_t> WrapDataBlock(const std::vector<uint8_t>& stored, uint32_t blockSize,
                                   const BuildOptions& options = BuildOptions());
// The whole container.
std::vector<uint8_t> BuildWebStream(const std::vector<std::pair<std::string, std::string>>& files,
                                    const BuildOptions& options = BuildOptions());
} // namespace webstreambuilder
