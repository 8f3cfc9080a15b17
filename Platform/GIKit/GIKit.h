#pragma once
// The real-time GI kit's interfaces as the engine sees them: the stream the kit reads its
// objects from, its aligned allocator, the reader of its object container and the queries on
// the header blocks of this build's kit format.
//
// Header blocks of this kit start with a 4-byte tag. A radiosity core then holds its output
// width and height (two signed 32-bit values), a probe-set core its probe count (unsigned
// 32-bit). Blocks without the tag (data of another kit) are kept but answer no size.

#include <cstddef>
#include <cstdint>

namespace Geo
{
// A byte stream the kit reads from; the engine implements it over its files.
class IGeoStream
{
public:
    virtual ~IGeoStream() {}
    virtual std::size_t Write(const void* source, std::size_t size, std::size_t count) = 0;
    virtual std::size_t Read(void* destination, std::size_t size, std::size_t count) = 0;
    virtual std::int64_t Tell() = 0;
    virtual bool Seek(std::int64_t position) = 0;
    virtual bool IsEof() = 0;
    virtual bool IsOk() = 0;
};

// Aligned blocks from the kit's allocator; alignment must be a power of two. Null for size 0
// or when memory runs out. Free accepts null.
void* GeoAlignedAlloc(std::size_t size, std::size_t alignment, const char* file, int line, const char* tag);
void GeoAlignedFree(void* block, const char* file, int line, const char* tag);
} // namespace Geo

namespace Enlighten
{
constexpr std::uint32_t kKitObjectSignature = 0xAD105174u;
// The tag that opens the header blocks of this build's kit.
constexpr std::uint32_t kKitHeaderTag = 0x4B49475Au; // "ZGIK" little-endian

struct KitSection
{
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint32_t length = 0;
    void* data = nullptr; // 16-byte aligned; null for length 0 or a section not selected
    bool present = false; // read from the file (selected)
};

// How one kind of kit object is laid out in its container.
struct KitObjectLayout
{
    std::uint32_t version;
    std::uint32_t headerSize;
    bool hasMandatorySection;
    // Selection bit of each optional section, in file order.
    const std::uint32_t* optionalBits;
    int optionalCount;
};

enum
{
    kMaxKitOptionalSections = 5
};

// A decoded kit object: the header block unchanged and the sections the selection asked for.
struct KitObject
{
    std::uint32_t version = 0;
    std::uint32_t headerSize = 0;
    void* header = nullptr;
    KitSection mandatory;
    KitSection optional[kMaxKitOptionalSections];
    int optionalCount = 0;
};

// Reads one object: signature, version, header block and sections. Selected sections are
// read into aligned blocks, the others skipped by their lengths. A wrong signature or
// version, a section longer than the bytes that remain, or an unhealthy stream at the end
// gives null.
KitObject* ReadKitObject(Geo::IGeoStream& stream, const KitObjectLayout& layout, std::uint32_t selection);
void FreeKitObject(KitObject* object);

// A length-prefixed block (visibility data).
struct KitBlock
{
    std::uint32_t length = 0;
    void* data = nullptr;
};
KitBlock* ReadKitBlock(Geo::IGeoStream& stream);
void FreeKitBlock(KitBlock* block);

// Header queries of this kit's format: false for a header without the tag or too short.
bool GetRadiosityCoreOutputSize(const KitObject& core, std::int32_t* width, std::int32_t* height);
bool GetProbeSetCoreProbeCount(const KitObject& core, std::uint32_t* count);
} // namespace Enlighten
