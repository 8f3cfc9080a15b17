/*
 * Reads block-compressed textures from a container in the caller's memory and copies chosen levels
 * out of it. The header check works out the full payload size from the sides, levels, faces and
 * format, so a context exists only for data long enough to hold every level. Unpacking relies on
 * that and finds a level by adding up the sizes of those before it. A context borrows the data
 * pointer, stays invalid once an unpack has been refused, and is freed by UnpackEnd.
 */
#include "Platform/CrunchKit/CrunchKit.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace crunchkit
{
namespace
{
const uint32_t kContainerHeaderSize = 24;
const uint32_t kMaxSide = 16384;
const uint32_t kMaxLevels = 16;
const uint32_t kMaxFaces = 6;

// Bytes of one face of one level.
uint64_t ContainerLevelBytes(const TextureInfo& info, uint32_t level)
{
    const uint64_t width = std::max<uint64_t>(info.width >> level, 1),
                   height = std::max<uint64_t>(info.height >> level, 1);
    // Sides round up to whole blocks: 10 x 6 texels at 8 bytes per block give 3 * 2 * 8 = 48
    // bytes.
    return ((width + 3) / 4) * ((height + 3) / 4) * info.bytesPerBlock;
}

bool ReadContainerInfo(const void* data, uint32_t size, TextureInfo& info)
{
    ByteCursor header(data, size);
    const uint8_t* magic = header.Bytes(4);
    if (magic == nullptr || std::memcmp(magic, "ZCK1", 4) != 0)
        return false;
    info.width = header.U32LE();
    info.height = header.U32LE();
    info.levels = header.U32LE();
    info.faces = header.U32LE();
    info.format = header.U32LE();
    // One check after the five reads covers a header cut short at any field.
    if (!header.Ok())
        return false;
    info.bytesPerBlock = GetBytesPerDXTBlock(info.format);
    info.reserved[0] = info.reserved[1] = 0;
    if (info.width == 0 || info.height == 0 || info.width > kMaxSide || info.height > kMaxSide ||
        info.levels == 0 || info.levels > kMaxLevels || info.faces == 0 || info.faces > kMaxFaces ||
        info.bytesPerBlock == 0)
        return false;
    uint64_t total = kContainerHeaderSize;
    for (uint32_t level = 0; level < info.levels; ++level)
        total += ContainerLevelBytes(info, level) * info.faces;
    // Trailing bytes are accepted. A shorter buffer is refused, which lets UnpackLevel copy
    // without checking the source range.
    return total <= size;
}
} // namespace

struct Context
{
    const uint8_t* data;
    uint32_t size;
    TextureInfo info;
    bool valid;
};

uint32_t GetBytesPerDXTBlock(uint32_t format)
{
    switch (format)
    {
    case 0:
        return 8;
    case 1:
    case 2:
        return 16;
    default:
        return 0;
    }
}

bool GetTextureInfo(const void* data, uint32_t size, TextureInfo& info)
{
    // The size field is the only input in info. After a refusal the other fields may already be
    // overwritten.
    if (info.structSize != sizeof(TextureInfo))
        return false;
    return ReadContainerInfo(data, size, info);
}

Context* UnpackBegin(const void* data, uint32_t size)
{
    TextureInfo info = {};
    info.structSize = sizeof(TextureInfo);
    if (!ReadContainerInfo(data, size, info))
        return nullptr;
    Context* context = new (std::nothrow) Context;
    if (context == nullptr)
        return nullptr;
    context->data = static_cast<const uint8_t*>(data);
    context->size = size;
    context->info = info;
    context->valid = true;
    return context;
}

bool IsContextValid(const Context* context)
{
    return context != nullptr && context->valid;
}

bool UnpackLevel(Context* context, void* const* destinations, uint32_t faceCount, uint32_t destinationSize,
                 uint32_t rowPitch, uint32_t level)
{
    if (!IsContextValid(context))
        return false;
    const TextureInfo& info = context->info;
    const uint64_t width = std::max<uint32_t>(info.width >> level, 1),
                   height = std::max<uint32_t>(info.height >> level, 1);
    const uint64_t rowBytes = ((width + 3) / 4) * info.bytesPerBlock;
    const uint64_t rows = (height + 3) / 4;
    if (destinations == nullptr || level >= info.levels || faceCount == 0 || faceCount > info.faces ||
        rowPitch != rowBytes || uint64_t(rowPitch) * (rows - 1) + rowBytes > destinationSize)
    {
        context->valid = false;
        return false;
    }
    // Skipping a level skips all the faces the container holds, even when the caller asks for
    // fewer.
    uint64_t offset = kContainerHeaderSize;
    for (uint32_t previous = 0; previous < level; ++previous)
        offset += ContainerLevelBytes(info, previous) * info.faces;
    const uint64_t levelBytes = ContainerLevelBytes(info, level);
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        // A null destination is noticed only when its face is reached, so earlier faces may
        // already be written.
        if (destinations[face] == nullptr)
        {
            context->valid = false;
            return false;
        }
        const uint8_t* source = context->data + offset + levelBytes * face;
        uint8_t* target = static_cast<uint8_t*>(destinations[face]);
        for (uint64_t row = 0; row < rows; ++row)
            std::memcpy(target + row * rowPitch, source + row * rowBytes, size_t(rowBytes));
    }
    return true;
}

void UnpackEnd(Context* context)
{
    delete context;
}
} // namespace crunchkit
