#pragma once
// The crunched-texture kit: the decoder calls the texture code makes on crunched data. This
// platform has no crunch codec, so the kit reads a container of its own: a 24-byte header
// ("ZCK1", then little-endian uint32 width, height, level count, face count and DXT format:
// 0 DXT1, 1 DXT3, 2 DXT5) followed by the DXT blocks of every face of level 0, then of every
// face of level 1, and so on (each level max(side >> level, 1) texels, in 4 x 4 blocks).
// Anything else fails to give its information.

#include <cstddef>
#include <cstdint>

namespace crunchkit
{
// The texture information; `structSize` must be set to sizeof(TextureInfo) (36) before the
// query.
struct TextureInfo
{
    uint32_t structSize;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t format; // 0 DXT1, 1 DXT3, 2 DXT5
    uint32_t bytesPerBlock;
    uint32_t reserved[2];
};

// Fills the information of a valid container; false for any other data or a wrong size field.
bool GetTextureInfo(const void* data, uint32_t size, TextureInfo& info);
// Bytes of one 4 x 4 block of a kit format (8 or 16; 0 for an unknown format).
uint32_t GetBytesPerDXTBlock(uint32_t format);

// An unpacking context over the data (which must outlive it); null for invalid data.
struct Context;
Context* UnpackBegin(const void* data, uint32_t size);
// Whether the context can still unpack (false after a failed unpack).
bool IsContextValid(const Context* context);
// Unpacks one level of every face into destinations[face], rows of `rowPitch` bytes (one
// row of the level's blocks: a destination of another size is refused), each destination holding
// `destinationSize` bytes. False (and the context becomes invalid) when the level, the face count, the pitch
// or the size does not fit.
bool UnpackLevel(Context* context, void* const* destinations, uint32_t faceCount, uint32_t destinationSize,
                 uint32_t rowPitch, uint32_t level);
// Frees the context.
void UnpackEnd(Context* context);
} // namespace crunchkit
