/*
 * Packs and unpacks data with LZ4 and zlib and lists zip entries. CompressStream writes a 12-byte
 * header, then cuts the source into blocks, each run through LZ4Compress and preceded by its two
 * sizes; DecompressStream reads that layout back, so the two have to change together. Compress and
 * Decompress wrap them around a new memory stream. Deflate and Inflate set up a z_stream and leave
 * the loop over input and output to RunCodec.
 */
#include "Plugin/kernel/Utilities/Compression.h"

#include <algorithm>
#include <cstring>
#include <new>

#define LZ4_DISABLE_DEPRECATE_WARNINGS
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/IO/Zip.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace Util
{
namespace
{
// Exclusive limit. The largest accepted size, 0x0FFFFFFE, still leaves the sum in LZ4CompressBound
// far below the int maximum.
constexpr int kLz4SizeLimit = 0x0FFFFFFF;

bool ValidSize(int size)
{
    return size >= 0 && size < kLz4SizeLimit;
}

// Shifts fix the byte order whatever the host's is: 262144 (0x00040000) goes out as 00 00 04 00. A
// partial write counts as a failure.
bool WriteU32(IStream& stream, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return stream.Write(bytes, 4) == 4;
}

// Reads a little-endian value; returns the bytes that arrived.
uint32_t ReadU32(IStream& stream, uint32_t& value)
{
    // Zeroed because a short read fills only part of it; value is then built from zeros for the
    // rest, and the returned count is what tells the caller.
    uint8_t bytes[4] = {};
    const uint32_t n = stream.Read(bytes, 4);
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return n;
}

// Gives null when memory runs out instead of throwing, so callers can report the failure as false.
std::unique_ptr<uint8_t[]> Allocate(size_t size)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}
} // namespace

int LZ4Compress(const void* source, void* destination, int size)
{
    if (!ValidSize(size))
        return -1;
    // The capacity given to LZ4 is computed from size, not measured. A smaller destination would
    // be overrun without LZ4 noticing.
    return LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination), size,
                                LZ4CompressBound(size));
}

// Spends more time searching for matches than LZ4Compress but produces the same block format, so
// the same decoders read it.
int LZ4CompressHC(const void* source, void* destination, int size)
{
    if (!ValidSize(size))
        return -1;
    return LZ4_compress_HC(static_cast<const char*>(source), static_cast<char*>(destination), size,
                           LZ4CompressBound(size), LZ4HC_CLEVEL_DEFAULT);
}

int LZ4Decompress(const void* source, void* destination, int unpackedSize)
{
    if (!ValidSize(unpackedSize))
        return -1;
    return LZ4_decompress_fast(static_cast<const char*>(source), static_cast<char*>(destination),
                               unpackedSize);
}

int LZ4DecompressBounded(const void* source, int packedSize, void* destination, int capacity)
{
    if (!ValidSize(packedSize) || !ValidSize(capacity))
        return -1;
    return LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination), packedSize,
                               capacity);
}

int LZ4CompressBound(int size)
{
    // Incompressible data grows slightly, hence the extra room. For a full stream block: 262144 +
    // 1028 + 16 = 263188.
    return size + size / 255 + 16;
}

bool CompressStream(std::shared_ptr<IStream> source, std::shared_ptr<IStream> destination)
{
    // A source already at its end (an empty memory stream answers CanRead false) has nothing
    // to read and compresses to the header alone.
    if (!source || !destination || (!source->CanRead() && !source->IsEOF()) || !destination->CanWrite())
        return false;
    const uint32_t size = source->GetLength();
    if (!WriteU32(*destination, kCompressedStreamSignature) ||
        !WriteU32(*destination, kCompressedStreamBlockSize) || !WriteU32(*destination, size))
        return false;
    // An empty source leaves just the header, with no block after it.
    if (size == 0)
        return true;

    // One input and one output buffer serve all blocks, so memory use does not grow with the
    // source.
    const int bound = LZ4CompressBound(static_cast<int>(kCompressedStreamBlockSize));
    const auto input = Allocate(kCompressedStreamBlockSize);
    const auto output = Allocate(static_cast<size_t>(bound));
    if (!input || !output)
        return false;
    while (!source->IsEOF())
    {
        const uint32_t position = source->GetPosition();
        // A source that does not reach its end at its length would otherwise write empty
        // blocks for ever.
        if (position >= size)
            break;
        // Full blocks until the rest is smaller: a source of 600000 bytes gives 262144, 262144 and
        // 75712. The check above keeps the subtraction from wrapping.
        const uint32_t n = std::min(size - position, kCompressedStreamBlockSize);
        if (source->Read(input.get(), n) != n)
            return false;
        const int packed = LZ4Compress(input.get(), output.get(), static_cast<int>(n));
        if (packed <= 0)
            return false;
        // The packed size goes first because DecompressStream needs it to know how many bytes to
        // fetch before decoding.
        if (!WriteU32(*destination, static_cast<uint32_t>(packed)) || !WriteU32(*destination, n))
            return false;
        if (destination->Write(output.get(), static_cast<uint32_t>(packed)) != static_cast<uint32_t>(packed))
            return false;
    }
    // Cuts off whatever an older, longer content left behind the last block; the reader takes
    // everything up to the end of the stream as blocks.
    destination->SetLength(destination->GetPosition());
    destination->Seek(0, SeekOrigin::Begin);
    return true;
}

bool DecompressStream(std::shared_ptr<IStream> source, std::shared_ptr<IStream> destination)
{
    if (!source || !destination || !source->CanRead() || !destination->CanWrite())
        return false;
    uint32_t signature = 0;
    if (ReadU32(*source, signature) != 4 || signature != kCompressedStreamSignature)
    {
        // Not compressed: the bytes are taken as they are.
        if (!source->Seek(-4, SeekOrigin::Current))
            return false;
        if (!source->CopyTo(destination))
            return false;
        return destination->Seek(0, SeekOrigin::Begin);
    }
    uint32_t workBufferSize = 0;
    uint32_t size = 0;
    if (ReadU32(*source, workBufferSize) + ReadU32(*source, size) != 8)
        return false;
    if (size == 0)
        return true;
    // Bounds the work buffer allocated from this field. It also guarantees that a block of at most
    // workBufferSize bytes fits the fallback buffer of kCompressedStreamBlockSize.
    if (workBufferSize == 0 || workBufferSize > kCompressedStreamBlockSize)
        return false;

    // Has to come before GetBuffer, so that the memory asked for below is that of the resized
    // stream.
    destination->SetLength(size);
    const uint32_t packedLimit = static_cast<uint32_t>(LZ4CompressBound(static_cast<int>(workBufferSize)));
    const auto work = Allocate(packedLimit);
    if (!work)
        return false;
    // Decode in place when the destination exposes its memory and really holds size bytes.
    uint8_t* memory = const_cast<uint8_t*>(static_cast<const uint8_t*>(destination->GetBuffer()));
    // The result of SetLength is not relied on: if the length fell short, blocks go through the
    // fallback buffer and Write instead of straight into memory.
    if (memory != nullptr && destination->GetLength() < size)
        memory = nullptr;
    std::unique_ptr<uint8_t[]> output;
    if (memory == nullptr)
    {
        output = Allocate(kCompressedStreamBlockSize);
        if (!output)
            return false;
    }

    // Never exceeds size, because each block is checked against size - decoded before it is added;
    // that unsigned difference therefore cannot wrap.
    uint32_t decoded = 0;
    while (!source->IsEOF())
    {
        uint32_t packedSize = 0;
        uint32_t unpackedSize = 0;
        if (ReadU32(*source, packedSize) + ReadU32(*source, unpackedSize) != 8)
            return false;
        // Each block stays within the work buffer, its unpacked size within the writer's
        // block size, and all blocks together within size.
        if (packedSize > packedLimit || unpackedSize > workBufferSize || unpackedSize > size - decoded)
            return false;
        if (source->Read(work.get(), packedSize) != packedSize)
            return false;
        // In memory the blocks are laid end to end; the fallback buffer is reused from its start
        // for each block.
        uint8_t* target = memory != nullptr ? memory + decoded : output.get();
        const int result = LZ4DecompressBounded(work.get(), static_cast<int>(packedSize), target,
                                                static_cast<int>(unpackedSize));
        // A block must decode to exactly the size it declares. A shorter result would leave a gap
        // before the next block, whose place follows from the declared sizes.
        if (result < 0 || static_cast<uint32_t>(result) != unpackedSize)
            return false;
        if (memory == nullptr && destination->Write(output.get(), unpackedSize) != unpackedSize)
            return false;
        decoded += unpackedSize;
    }
    // A stream cut between two blocks decodes to fewer bytes than its header promised.
    if (decoded != size)
        return false;
    destination->Seek(0, SeekOrigin::Begin);
    return true;
}

std::shared_ptr<IStream> Compress(std::shared_ptr<IStream> source, const char* name)
{
    if (!source)
        return nullptr;
    const nb::string streamName =
        name != nullptr ? nb::string(name) : Format("Compressed %s", source->GetName());
    std::shared_ptr<IStream> result = MemoryStream::Create(source->GetLength(), true, streamName.c_str());
    if (!result || !CompressStream(source, result))
        return nullptr;
    // Needed for an empty source: CompressStream then returns right after the header, without
    // rewinding.
    result->Seek(0, SeekOrigin::Begin);
    return result;
}

std::shared_ptr<IStream> Decompress(std::shared_ptr<IStream> source, const char* name)
{
    if (!source)
        return nullptr;
    const nb::string streamName =
        name != nullptr ? nb::string(name) : Format("Decompressed %s", source->GetName());
    std::shared_ptr<IStream> result = MemoryStream::Create(streamName.c_str());
    // A partly filled result is dropped here, so the caller gets either the complete data or null.
    if (!result || !DecompressStream(source, result))
        return nullptr;
    result->Seek(0, SeekOrigin::Begin);
    return result;
}

namespace
{
constexpr size_t kChunk = 65536;

// Runs a zlib stream over the whole input, appending every produced byte to out. step is
// deflate or inflate; true when the codec reported the end of the stream.
template <typename Step>
bool RunCodec(z_stream& z, const void* data, size_t size, std::vector<uint8_t>& out, Step step)
{
    const auto* next = static_cast<const uint8_t*>(data);
    size_t left = size;
    // Takes 64 KiB of stack for the whole run. Output is collected piecewise, so the final size
    // need not be known beforehand.
    uint8_t buffer[kChunk];
    for (;;)
    {
        if (z.avail_in == 0 && left > 0)
        {
            // avail_in is a 32-bit count, so larger inputs are handed over in portions of at most
            // 1 GiB; 2.5 GiB takes three.
            const size_t n = std::min<size_t>(left, 1u << 30);
            z.next_in = const_cast<Bytef*>(next);
            z.avail_in = static_cast<uInt>(n);
            next += n;
            left -= n;
        }
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        // Z_FINISH is used once the last portion has been handed over. As left stays 0 from then
        // on, deflate keeps getting it until the stream ends, as zlib requires.
        const int result = step(left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
        if (result == Z_STREAM_END)
            return true;
        if (result == Z_BUF_ERROR && z.avail_in == 0 && left == 0 && z.avail_out != 0)
            return false; // the input ended before the stream did
        // Any remaining Z_BUF_ERROR is not final, and the next pass offers an emptied buffer.
        // Other codes end the run, among them Z_NEED_DICT, since no preset dictionary is supplied.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
    }
}
} // namespace

bool Deflate(const void* data, size_t size, bool raw, std::vector<uint8_t>& out)
{
    out.clear();
    if (size == 0)
        return true;
    z_stream z{};
    // The sign of the window bits selects the format: 15 adds the zlib header and checksum, -15
    // leaves them out. Both use a 32 KiB window.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const bool ok = RunCodec(z, data, size, out, [&](int flush) { return deflate(&z, flush); });
    // Runs after success and failure alike, since the state allocated by deflateInit2 is released
    // only here.
    deflateEnd(&z);
    return ok;
}

bool Inflate(const void* data, size_t size, bool raw, std::vector<uint8_t>& out)
{
    out.clear();
    if (size == 0)
        return true;
    z_stream z{};
    // raw must match the value used for Deflate; the format is not detected from the data.
    if (inflateInit2(&z, raw ? -15 : 15) != Z_OK)
        return false;
    // The flush value RunCodec offers is ignored, as inflate finds the end from the data itself.
    // Input bytes behind that end are left unread and do not cause a failure.
    const bool ok = RunCodec(z, data, size, out, [&](int) { return inflate(&z, Z_NO_FLUSH); });
    inflateEnd(&z);
    return ok;
}

bool ListZipEntries(std::shared_ptr<IStream> archive, std::vector<ZipEntry>& entries)
{
    entries.clear();
    std::shared_ptr<zip_entry_t> entry;
    // The walk ends either with a nonzero code, which is an error, or with code 0 and no entry,
    // which is the regular end.
    int code = ZipFirstEntry(archive, entry);
    while (code == 0 && entry)
    {
        ZipEntry item;
        item.name = entry->name;
        item.offset = entry->offset;
        item.size = entry->size;
        item.compressedSize = entry->compressedSize;
        item.compressed = entry->method != 0;
        entries.push_back(std::move(item));
        code = ZipNextEntry(archive, entry);
    }
    return code == 0;
}
} // namespace Util
} // namespace nbprv
