#pragma once
// Compression helpers: raw LZ4 blocks, the kernel's compressed-stream format built on them,
// one-shot DEFLATE of memory buffers (bare or in the zlib format) and the entry list of a zip
// archive held in a stream. No shared state; failures are reported as false or an empty
// result and are not logged.
//
// Compressed-stream format, every number unsigned 32-bit little-endian:
//   signature 0xC0AA5E55, workBufferSize (262144 when written here; 1..262144 accepted),
//   size (total uncompressed bytes), then blocks up to the end of the stream, each
//   packedSize, unpackedSize (at most workBufferSize) and packedSize bytes of one raw LZ4 block.
// Every block but the last holds workBufferSize bytes; the unpacked sizes add up to size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class IStream;

struct ZipEntry
{
    nb::string name;             // as stored in the archive, bytes as found
    uint32_t offset = 0;         // the entry's first data byte in the archive stream
    uint32_t size = 0;           // uncompressed size from the local header
    uint32_t compressedSize = 0; // from the local header
    bool compressed = false;     // the local header's method is not 0 (stored)
};

namespace Util
{
constexpr uint32_t kCompressedStreamSignature = 0xC0AA5E55u;
constexpr uint32_t kCompressedStreamBlockSize = 262144;

// LZ4 blocks. A size below 0 or of 0x0FFFFFFF or more gives -1 without calling LZ4.
// destination holds at least LZ4CompressBound(size) bytes; returns the packed size.
int LZ4Compress(const void* source, void* destination, int size);
int LZ4CompressHC(const void* source, void* destination, int size);
// Decodes one block of known unpacked size and returns the packed bytes consumed (negative for
// malformed data). The source's length is not known here, so use it only on trusted blocks;
// data from outside goes through the bounded form below.
int LZ4Decompress(const void* source, void* destination, int unpackedSize);
// Decodes exactly packedSize bytes into at most capacity bytes; returns the decoded length or
// a negative value when the block is malformed or would pass capacity.
int LZ4DecompressBounded(const void* source, int packedSize, void* destination, int capacity);
// size + size / 255 + 16: the largest packed size of a block of size bytes.
int LZ4CompressBound(int size);

// The source from its current position to its end into the destination in the compressed-stream
// format; the header records the source's whole length, so pass a source at position 0.
bool CompressStream(std::shared_ptr<IStream> source, std::shared_ptr<IStream> destination);
// The compressed-stream format back to bytes; a source without the signature is copied as it
// is. Fails on a malformed header or block, and when the blocks do not add up to the size.
bool DecompressStream(std::shared_ptr<IStream> source, std::shared_ptr<IStream> destination);
// A new memory stream holding the compressed (decompressed) source, positioned at 0; empty on
// failure. A null name gives "Compressed <source name>" ("Decompressed <source name>").
std::shared_ptr<IStream> Compress(std::shared_ptr<IStream> source, const char* name = nullptr);
std::shared_ptr<IStream> Decompress(std::shared_ptr<IStream> source, const char* name = nullptr);

// DEFLATE of a buffer: a zlib stream (RFC 1950), or with raw a bare DEFLATE stream (RFC 1951).
// out is cleared first; 0 bytes give true and an empty out. On failure out keeps what had been
// produced.
bool Deflate(const void* data, size_t size, bool raw, std::vector<uint8_t>& out);
bool Inflate(const void* data, size_t size, bool raw, std::vector<uint8_t>& out);

// The entries of the zip archive from the stream's current position, in archive order. True when
// the walk reached the central directory; false at a malformed record (the entries listed
// before it are kept).
bool ListZipEntries(std::shared_ptr<IStream> archive, std::vector<ZipEntry>& entries);
} // namespace Util
} // namespace nbprv
