/*
 * Decodes archive blocks through liblzma and the LZ4 library behind the Decompressor interface.
 * The size arguments work both ways: the caller passes what is available, and the decoder writes
 * back what it used and produced. LZMA data begins with a properties header that is turned into
 * decoder options, and RunLzma then drives the library for both the whole-block and the stream
 * path. A stream goes through CreateStreamState, repeated DecompressStream calls and
 * FreeStreamState, with its progress held in LzmaStreamState. Decoder objects come from
 * CreateDecompressor and go back through DestroyDecompressor, which frees them under the label
 * they carry.
 */
#include "Runtime/Foundation/Files/Decompressor.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <lz4.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// One byte of packed parameters and four bytes of dictionary size.
const size_t kLzmaPropertiesSize = 5;
// Bytes a decoder of the block format can address with its int sizes.
const size_t kLz4SizeLimit = 0x7FFFFFFF;
// The smallest dictionary the LZMA decoder works with.
const uint32_t kLzmaMinimumDictionary = 4096;

// The LZMA decoder's tables live under kMemFile, 16-byte aligned.
void* LzmaAllocate(void*, size_t count, size_t size)
{
    // A product that wraps around would allocate a block smaller than the library believes it has.
    // Null tells liblzma that memory ran out.
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return nullptr;
    return malloc_internal(count * size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                           __LINE__);
}

void LzmaFree(void*, void* block)
{
    if (block != nullptr)
        free_alloc_internal(block, kMemFile);
}

// Static because a stream keeps the pointer and uses it again in lzma_end, long after the function
// that started the decoder has returned.
const lzma_allocator kLzmaAllocator = {&LzmaAllocate, &LzmaFree, nullptr};

// The properties header: one byte (pb * 5 + lp) * 9 + lc, then the dictionary size (32-bit,
// little-endian). The decoder itself refuses lc + lp above 4.
bool ReadLzmaProperties(const uint8_t* header, lzma_options_lzma& options)
{
    // The largest valid byte is 224, from pb 4, lp 4 and lc 8: (4 * 5 + 4) * 9 + 8.
    if (header[0] >= 9 * 5 * 5)
        return false;
    // Also leaves the preset dictionary pointer null, so decoding starts with no earlier data.
    std::memset(&options, 0, sizeof(options));
    // For example 93 gives pb 2 (93 / 45), leaving 3, then lp 0 and lc 3.
    unsigned value = header[0];
    options.pb = value / (9 * 5);
    value -= options.pb * 9 * 5;
    options.lp = value / 9;
    options.lc = value - options.lp * 9;
    options.dict_size = ByteCursor(header + 1, 4).U32LE();
    if (options.dict_size < kLzmaMinimumDictionary)
        options.dict_size = kLzmaMinimumDictionary;
    return true;
}

bool StartLzmaDecoder(lzma_stream& stream, lzma_options_lzma& options)
{
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = &options;
    // Marks the end of the filter chain; liblzma reads the array up to this entry.
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    stream.allocator = &kLzmaAllocator;
    return lzma_raw_decoder(&stream, filters) == LZMA_OK;
}

// Runs the decoder until the destination is full, the end mark is reached or the input is
// used up. Returns the decoder's last answer.
lzma_ret RunLzma(lzma_stream& stream)
{
    for (;;)
    {
        const size_t inBefore = stream.avail_in;
        const size_t outBefore = stream.avail_out;
        lzma_ret result = lzma_code(&stream, LZMA_RUN);
        if (result != LZMA_OK)
            return result;
        // OK here means only that one side ran out. The caller looks at avail_out to tell a full
        // destination from missing input.
        if (stream.avail_out == 0 || stream.avail_in == 0)
            return LZMA_OK;
        // Without this test, a call that moves neither side would be repeated.
        if (stream.avail_in == inBefore && stream.avail_out == outBefore)
            return LZMA_BUF_ERROR; // no progress
    }
}

// Holds one stream between DecompressStream calls. The lzma_stream owns decoder memory that no
// destructor releases, so lzma_end must run before the state is destroyed or rebuilt.
struct LzmaStreamState
{
    lzma_stream stream = LZMA_STREAM_INIT;
    // Set once the header has been accepted and the decoder is running; until then a call expects
    // the header at the start of its source.
    bool started = false;
    bool finished = false;
    lzma_options_lzma options;
};

class LzmaDecompressor final : public Decompressor
{
public:
    explicit LzmaDecompressor(MemLabelId label) : Decompressor(label) {}

    int GetMethod() const override { return kCompressionLZMA; }

    // The dictionary is limited by the destination size, with 4096 as the floor: a header asking
    // for 64 MiB with a 1 MiB destination gets 1 MiB, and with a 100-byte destination gets 4096
    // bytes. Both sizes are written only on success, so after a failure they still hold the
    // caller's values.
    bool Decompress(const void* source, size_t* sourceSize, void* destination,
                    size_t* destinationSize) override
    {
        if (source == nullptr || sourceSize == nullptr || destinationSize == nullptr ||
            *sourceSize < kLzmaPropertiesSize || (destination == nullptr && *destinationSize != 0))
            return false;
        const uint8_t* in = static_cast<const uint8_t*>(source);
        lzma_options_lzma options;
        if (!ReadLzmaProperties(in, options))
            return false;
        // Distances never reach back past the start of the output, so a dictionary larger
        // than the destination is never used: a corrupt header cannot ask for gigabytes.
        if (options.dict_size > *destinationSize)
            options.dict_size = uint32_t(std::max<size_t>(*destinationSize, kLzmaMinimumDictionary));

        lzma_stream stream = LZMA_STREAM_INIT;
        if (!StartLzmaDecoder(stream, options))
        {
            // Releases whatever the failed start had already allocated.
            lzma_end(&stream);
            return false;
        }
        stream.next_in = in + kLzmaPropertiesSize;
        stream.avail_in = *sourceSize - kLzmaPropertiesSize;
        stream.next_out = static_cast<uint8_t*>(destination);
        stream.avail_out = *destinationSize;
        const lzma_ret result = RunLzma(stream);
        const size_t consumed = stream.total_in;
        const size_t produced = stream.total_out;
        const bool filled = stream.avail_out == 0;
        lzma_end(&stream);
        // Without an end mark the block ends when the destination is full; input used up
        // before that is a truncated block.
        if (result != LZMA_STREAM_END && !(result == LZMA_OK && filled))
            return false;
        *sourceSize = consumed + kLzmaPropertiesSize;
        *destinationSize = produced;
        return true;
    }

    bool CreateStreamState(void** state) override
    {
        if (state == nullptr)
            return false;
        // The caller must set *state to null before the first call, because any other value is
        // taken for a live state and reset. A reset rebuilds the object at the same address, so
        // the caller's pointer stays valid.
        LzmaStreamState* existing = static_cast<LzmaStreamState*>(*state);
        if (existing != nullptr)
        {
            lzma_end(&existing->stream);
            existing->~LzmaStreamState();
            new (existing) LzmaStreamState();
            return true;
        }
        *state = new (kMemFile, false, 16, __FILE__, __LINE__) LzmaStreamState();
        return *state != nullptr;
    }

    void FreeStreamState(void* state) override
    {
        LzmaStreamState* lzma = static_cast<LzmaStreamState*>(state);
        if (lzma == nullptr)
            return;
        // Must come first, since the stream's tables can be reached only through the state.
        lzma_end(&lzma->stream);
        delete_internal(lzma, kMemFile);
    }

    bool DecompressStream(void* state, const void* source, size_t* sourceSize, void* destination,
                          size_t* destinationSize, bool end) override
    {
        LzmaStreamState* lzma = static_cast<LzmaStreamState*>(state);
        if (lzma == nullptr || sourceSize == nullptr || destinationSize == nullptr ||
            (source == nullptr && *sourceSize != 0) || (destination == nullptr && *destinationSize != 0))
            return false;
        const uint8_t* in = static_cast<const uint8_t*>(source);
        size_t available = *sourceSize;
        size_t headerBytes = 0;
        if (!lzma->started)
        {
            // The header must arrive whole in the first piece, because fewer than 5 bytes are
            // refused and not kept for the next call.
            if (available < kLzmaPropertiesSize || !ReadLzmaProperties(in, lzma->options) ||
                !StartLzmaDecoder(lzma->stream, lzma->options))
                return false;
            lzma->started = true;
            headerBytes = kLzmaPropertiesSize;
        }
        // Anything passed after the end of the stream is left unconsumed and is no error.
        if (lzma->finished)
        {
            *sourceSize = 0;
            *destinationSize = 0;
            return true;
        }
        lzma_stream& stream = lzma->stream;
        // The library's totals run over the whole stream, so this step's share is the difference
        // from here. A first piece of 100 bytes gives the decoder 95, and if it takes them all the
        // reported size is 5 + 95 = 100.
        const uint64_t inStart = stream.total_in;
        const uint64_t outStart = stream.total_out;
        stream.next_in = in + headerBytes;
        stream.avail_in = available - headerBytes;
        stream.next_out = static_cast<uint8_t*>(destination);
        stream.avail_out = *destinationSize;
        // With no input and room left, as after a piece holding just the header, the decoder isn't
        // called, since a call without progress would come back as an error.
        lzma_ret result = stream.avail_in == 0 && stream.avail_out != 0 ? LZMA_OK : RunLzma(stream);
        // Must be read before avail_out is cleared below, or it would be true every time.
        const bool filled = stream.avail_out == 0;
        *sourceSize = headerBytes + size_t(stream.total_in - inStart);
        *destinationSize = size_t(stream.total_out - outStart);
        // The caller's buffers are valid only during this call, so the state keeps no pointers to
        // them.
        stream.next_in = nullptr;
        stream.avail_in = 0;
        stream.next_out = nullptr;
        stream.avail_out = 0;
        if (result == LZMA_STREAM_END)
        {
            lzma->finished = true;
            return true;
        }
        // Unlike in Decompress, the sizes have already been updated when this fails.
        if (result != LZMA_OK)
            return false;
        // A stream that must end here may end without a mark only where its input and the
        // destination run out together.
        return !end || (filled && *sourceSize == available);
    }
};

class Lz4Decompressor final : public Decompressor
{
public:
    explicit Lz4Decompressor(MemLabelId label) : Decompressor(label) {}

    int GetMethod() const override { return kCompressionLZ4; }

    bool Decompress(const void* source, size_t* sourceSize, void* destination,
                    size_t* destinationSize) override
    {
        if (source == nullptr || sourceSize == nullptr || destination == nullptr ||
            destinationSize == nullptr)
            return false;
        // Checked before the casts to int, which could turn a larger size negative.
        if (*sourceSize >= kLz4SizeLimit || *destinationSize >= kLz4SizeLimit)
            return false;
        // The source size must be the exact length of the compressed block, and it is left as the
        // caller gave it.
        const int produced =
            LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                int(*sourceSize), int(*destinationSize));
        // Negative means malformed data or too small a destination. Zero, a block that decodes to
        // nothing, is refused as well.
        if (produced <= 0)
            return false;
        *destinationSize = size_t(produced);
        return true;
    }

    // The block format has no streaming here.
    bool CreateStreamState(void**) override { return false; }
    void FreeStreamState(void*) override {}
    bool DecompressStream(void*, const void*, size_t*, void*, size_t*, bool) override { return false; }
};
} // namespace

Decompressor* CreateDecompressor(int compressionType, MemLabelId label)
{
    switch (compressionType)
    {
    case kCompressionLZMA:
        return new (label, false, 16, __FILE__, __LINE__) LzmaDecompressor(label);
    case kCompressionLZ4:
    // LZ4HC differs only in how the data is compressed; the block format is the same, so one
    // decoder serves both and reports kCompressionLZ4.
    case kCompressionLZ4HC:
        return new (label, false, 16, __FILE__, __LINE__) Lz4Decompressor(label);
    default:
        return nullptr;
    }
}

void DestroyDecompressor(Decompressor* decompressor)
{
    // The label is read from the object before it is destroyed, and matches the one
    // CreateDecompressor allocated it with.
    if (decompressor != nullptr)
        delete_internal(decompressor, decompressor->GetMemoryLabel());
}
