#pragma once
// Decoders of compressed archive blocks, one object per method: LZMA (the 5-byte properties
// header, then raw LZMA1 data) and LZ4 (the block format). Each decodes a whole block in one
// call; LZMA can also decode a stream step by step. Every decoder checks its bounds: it
// never reads past the source size nor writes past the destination size it is given.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstddef>
#include <cstdint>

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLZMA = 1,
    kCompressionLZ4 = 2,
    kCompressionLZ4HC = 3
};

class Decompressor
{
public:
    virtual ~Decompressor() = default;

    // 1 for LZMA, 2 for LZ4.
    virtual int GetMethod() const = 0;

    // Decodes the source into the destination in one call. In: the bytes available on each
    // side; out: the bytes consumed and produced. False on corrupt or truncated data.
    virtual bool Decompress(const void* source, size_t* sourceSize, void* destination,
                            size_t* destinationSize) = 0;

    // Makes a stream state in *state (or resets the one already there). False when the
    // method has no streaming or memory runs out.
    virtual bool CreateStreamState(void** state) = 0;
    virtual void FreeStreamState(void* state) = 0;
    // Decodes the next piece of a stream; sizes as for Decompress. With end set the stream
    // must end within this step.
    virtual bool DecompressStream(void* state, const void* source, size_t* sourceSize, void* destination,
                                  size_t* destinationSize, bool end) = 0;

    MemLabelId GetMemoryLabel() const { return m_Label; }

protected:
    explicit Decompressor(MemLabelId label) : m_Label(label) {}

private:
    MemLabelId m_Label;
};

// Type 1 gives an LZMA decoder, 2 and 3 an LZ4 decoder, any other type null. The object is
// allocated under the label (alignment 16); release it with DestroyDecompressor.
Decompressor* CreateDecompressor(int compressionType, MemLabelId label);
void DestroyDecompressor(Decompressor* decompressor);
