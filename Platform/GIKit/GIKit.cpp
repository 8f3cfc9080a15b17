/*
 * Decodes the kit's binary containers from a stream into heap objects, allocates their aligned
 * memory and answers size queries on header blocks. ReadKitObject checks signature and version,
 * then takes the header block, the mandatory section and the optional sections strictly in file
 * order, since each read starts where the one before it stopped. A failure on the way frees the
 * partly filled object and gives null, so a caller never receives half an object. A returned
 * object or block belongs to the caller, who gives it back through FreeKitObject or FreeKitBlock.
 */
#include "Platform/GIKit/GIKit.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Geo
{
void* GeoAlignedAlloc(std::size_t size, std::size_t alignment, const char*, int, const char*)
{
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // std::aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at alignment
    // 16 become 35 / 16 * 16 = 32.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    // A size near the top of size_t wraps in the addition above and comes out smaller than it went
    // in.
    if (rounded < size)
        return nullptr;
    return std::aligned_alloc(alignment, rounded);
}

void GeoAlignedFree(void* block, const char*, int, const char*)
{
    std::free(block);
}
} // namespace Geo

namespace Enlighten
{
namespace
{
bool ReadU32(Geo::IGeoStream& stream, std::uint32_t* value)
{
    unsigned char bytes[4];
    // The four bytes are asked for as one item, so a result of 1 means that the whole value
    // arrived. A short read leaves *value untouched.
    if (stream.Read(bytes, 4, 1) != 1)
        return false;
    *value = ByteCursor(bytes, sizeof(bytes)).U32LE();
    return true;
}

bool ReadU16(Geo::IGeoStream& stream, std::uint16_t* value)
{
    unsigned char bytes[2];
    if (stream.Read(bytes, 2, 1) != 1)
        return false;
    *value = ByteCursor(bytes, sizeof(bytes)).U16LE();
    return true;
}

// Whether `length` more bytes can be read from the current position: the last of them is
// probed, then the position is put back. Keeps a hostile length from sizing an allocation.
bool HasBytes(Geo::IGeoStream& stream, std::uint32_t length)
{
    // Without this case a length of 0 would probe the byte before the current position.
    if (length == 0)
        return true;
    const std::int64_t position = stream.Tell();
    unsigned char probe;
    // With the position at 100 and a length of 8, byte 107 is the one probed.
    stream.Seek(position + std::int64_t(length) - 1);
    const bool ok = stream.Read(&probe, 1, 1) == 1;
    stream.Seek(position);
    return ok;
}

// Reads a section's head and, when wanted, its bytes; otherwise skips them.
bool ReadSection(Geo::IGeoStream& stream, bool wanted, KitSection* section)
{
    // The head is stored even for a section that is then skipped, so its length can still be
    // looked up while `present` stays false.
    if (!ReadU16(stream, &section->first) || !ReadU16(stream, &section->second) ||
        !ReadU32(stream, &section->length))
        return false;
    if (!HasBytes(stream, section->length))
        return false;
    if (!wanted)
        return stream.Seek(stream.Tell() + std::int64_t(section->length));
    section->present = true;
    if (section->length == 0)
        return true;
    // The block is attached to the section before it is filled, so that FreeKitObject releases it
    // if the read below fails.
    section->data = Geo::GeoAlignedAlloc(section->length, 16, __FILE__, __LINE__, "KitSection");
    if (section->data == nullptr)
        return false;
    return stream.Read(section->data, section->length, 1) == 1;
}

// Assembles the value byte by byte, which gives the same result on any host byte order. The caller
// must have checked that offset + 4 lies within the header.
std::uint32_t HeaderU32(const KitObject& object, std::uint32_t offset)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(object.header) + offset;
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// minimumSize must cover the furthest field the caller goes on to read, and at least the 4 bytes
// of the tag, because HeaderU32 checks no bounds.
bool HasOurTag(const KitObject& object, std::uint32_t minimumSize)
{
    return object.header != nullptr && object.headerSize >= minimumSize &&
           HeaderU32(object, 0) == kKitHeaderTag;
}
} // namespace

KitObject* ReadKitObject(Geo::IGeoStream& stream, const KitObjectLayout& layout, std::uint32_t selection)
{
    // The optional sections go into a fixed array, so a larger count would write past its end.
    if (layout.optionalCount < 0 || layout.optionalCount > kMaxKitOptionalSections)
        return nullptr;
    std::uint32_t signature = 0, version = 0;
    if (!ReadU32(stream, &signature) || signature != kKitObjectSignature || !ReadU32(stream, &version) ||
        version != layout.version)
        return nullptr;
    KitObject* object = new (std::nothrow) KitObject();
    if (object == nullptr)
        return nullptr;
    object->version = version;
    object->headerSize = layout.headerSize;
    object->optionalCount = layout.optionalCount;
    bool ok = true;
    if (layout.headerSize > 0)
    {
        object->header = Geo::GeoAlignedAlloc(layout.headerSize, 16, __FILE__, __LINE__, "KitHeader");
        ok = object->header != nullptr && stream.Read(object->header, layout.headerSize, 1) == 1;
    }
    if (ok && layout.hasMandatorySection)
        ok = ReadSection(stream, true, &object->mandatory);
    // An unselected section must still go through ReadSection, because its length is what leads to
    // the head of the next one.
    for (int i = 0; ok && i < layout.optionalCount; ++i)
        ok = ReadSection(stream, (selection & layout.optionalBits[i]) != 0, &object->optional[i]);
    if (!ok || !stream.IsOk())
    {
        // Works at any stage of the reading: pointers not yet filled are still null from the
        // member defaults.
        FreeKitObject(object);
        return nullptr;
    }
    return object;
}

void FreeKitObject(KitObject* object)
{
    if (object == nullptr)
        return;
    Geo::GeoAlignedFree(object->header, __FILE__, __LINE__, "KitHeader");
    Geo::GeoAlignedFree(object->mandatory.data, __FILE__, __LINE__, "KitSection");
    // Walks the whole array and not just optionalCount entries; unused slots hold null.
    for (KitSection& section : object->optional)
        Geo::GeoAlignedFree(section.data, __FILE__, __LINE__, "KitSection");
    delete object;
}

KitBlock* ReadKitBlock(Geo::IGeoStream& stream)
{
    std::uint32_t length = 0;
    if (!ReadU32(stream, &length) || !HasBytes(stream, length))
        return nullptr;
    KitBlock* block = new (std::nothrow) KitBlock();
    if (block == nullptr)
        return nullptr;
    block->length = length;
    // A length of 0 is a valid block: the caller gets an object whose data is null, not a null
    // object.
    if (length > 0)
    {
        block->data = Geo::GeoAlignedAlloc(length, 16, __FILE__, __LINE__, "KitBlock");
        if (block->data == nullptr || stream.Read(block->data, length, 1) != 1)
        {
            FreeKitBlock(block);
            return nullptr;
        }
    }
    return block;
}

void FreeKitBlock(KitBlock* block)
{
    if (block == nullptr)
        return;
    Geo::GeoAlignedFree(block->data, __FILE__, __LINE__, "KitBlock");
    delete block;
}

// Needs 12 bytes: the tag and two 4-byte values. A negative size gives false after both outputs
// were written, so the result must be checked before they are used.
bool GetRadiosityCoreOutputSize(const KitObject& core, std::int32_t* width, std::int32_t* height)
{
    if (!HasOurTag(core, 12))
        return false;
    *width = std::int32_t(HeaderU32(core, 4));
    *height = std::int32_t(HeaderU32(core, 8));
    return *width >= 0 && *height >= 0;
}

bool GetProbeSetCoreProbeCount(const KitObject& core, std::uint32_t* count)
{
    if (!HasOurTag(core, 8))
        return false;
    *count = HeaderU32(core, 4);
    return true;
}
} // namespace Enlighten
