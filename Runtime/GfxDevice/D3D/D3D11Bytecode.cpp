/*
 * Decodes shader program texts to DXBC bytes, finds chunks in them and builds new containers
 * around single chunks. ParseD3DShaderBytecode picks a level from the profile tag, turns letter
 * pairs into bytes and, for level-9 code on request, has StripDXBCPartialPrecision edit the result
 * in place. GetInputSignature copies a shader's signature chunk into a container of its own and
 * stores it in a process-wide set, where equal contents give the same pointer. Whatever changes
 * container bytes has to compute the checksum afterwards, because it covers everything from byte
 * 20 on.
 */
#include "Runtime/GfxDevice/D3D/D3D11Bytecode.h"

#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>

namespace
{
// Assembles the word byte by byte, so `p` needs no alignment and the result does not depend on the
// host's byte order. The four bytes must exist; nothing is checked here.
std::uint32_t Read32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Write32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Magic at 0, checksum at 4, the constant 1 at 20, total size at 24 and chunk count at 28; the
// offset table follows at 32.
constexpr std::size_t kDXBCHeaderSize = 32;
constexpr std::size_t kChunkHeaderSize = 8;
} // namespace

const std::uint8_t* FindDXBCChunk(const std::uint8_t* container, std::size_t size, std::uint32_t fourCC)
{
    ByteCursor offsets(container, size);
    const std::uint32_t magic = offsets.U32LE();
    // Ok() is tested together with the magic because a read past the end also has to count as "not
    // a container".
    if (!offsets.Ok() || magic != kDXBCMagic || size < kDXBCHeaderSize)
        return nullptr;
    offsets.Seek(kDXBCHeaderSize - 4);
    const std::uint64_t count = offsets.U32LE();
    // The count is held in 64 bits so the product cannot wrap: 0x40000000 entries would need 0
    // bytes in 32-bit arithmetic and pass the test.
    if (count * 4 > offsets.Remaining())
        return nullptr;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const std::uint32_t offset = offsets.U32LE();
        // A chunk whose header or payload lies outside the data is never returned.
        ByteCursor chunk(container, size);
        // A second cursor visits the chunk, so the table cursor keeps its place for the next
        // offset.
        chunk.Seek(offset);
        const std::uint32_t chunkFourCC = chunk.U32LE();
        const std::uint32_t payload = chunk.U32LE();
        if (chunk.Has(payload) && chunkFourCC == fourCC)
            return container + offset;
    }
    return nullptr;
}

// Reads bytes 4 to 7 of the chunk unchecked. Pass a pointer that FindDXBCChunk returned or a
// complete chunk such as BuildDXBCSignatureChunk makes.
std::uint32_t GetDXBCChunkSize(const std::uint8_t* chunk)
{
    return Read32(chunk + 4);
}

void BuildDXBCContainer(const std::uint8_t* const* chunks, std::size_t count,
                        dynamic_array<std::uint8_t>& out)
{
    std::size_t total = kDXBCHeaderSize;
    // Each chunk costs its payload, 8 header bytes and a 4-byte table entry: one chunk with a
    // 44-byte payload gives 32 + 56 = 88 bytes.
    for (std::size_t i = 0; i < count; ++i)
        total += GetDXBCChunkSize(chunks[i]) + kChunkHeaderSize + 4;
    out.resize_uninitialized(total);
    std::uint8_t* p = out.data();
    Write32(p, kDXBCMagic);
    std::memset(p + 4, 0, 16);
    Write32(p + 20, 1);
    Write32(p + 24, static_cast<std::uint32_t>(total));
    Write32(p + 28, static_cast<std::uint32_t>(count));
    // Chunks start right behind the offset table, so a single chunk lies at offset 36.
    std::size_t offset = kDXBCHeaderSize + 4 * count;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t chunkBytes = GetDXBCChunkSize(chunks[i]) + kChunkHeaderSize;
        Write32(p + kDXBCHeaderSize + 4 * i, static_cast<std::uint32_t>(offset));
        std::memcpy(p + offset, chunks[i], chunkBytes);
        offset += chunkBytes;
    }
    // Has to stay the last step: the sum covers the sizes, the table and the chunks written above,
    // and goes into bytes 4 to 19, outside the range it covers.
    ComputeDXBCChecksum(p + 20, total - 20, p + 4);
}

bool StripDXBCPartialPrecision(std::uint8_t* container, std::size_t size)
{
    const std::uint8_t* found = FindDXBCChunk(container, size, MakeDXBCFourCC('A', 'o', 'n', '9'));
    if (found == nullptr)
        return false;
    const std::uint32_t payloadSize = GetDXBCChunkSize(found);
    if (payloadSize <= 12)
        return false;
    // Going through the offset yields a writable pointer from the caller's own non-const buffer,
    // without casting away const.
    std::uint8_t* payload = container + (found - container) + kChunkHeaderSize;
    // The token stream's start must lie inside the chunk.
    const std::uint32_t start = Read32(payload + 12);
    // `start` counts from the payload's first byte. A start equal to the payload size passes and
    // leaves zero tokens, so nothing changes.
    if (start > payloadSize)
        return false;
    std::uint8_t* tokens = payload + start;
    const std::size_t tokenCount = (payloadSize - start) / 4;
    const std::uint32_t kPartialPrecision = 0x200000u;
    bool changed = false;
    // Indexes past the stream are ignored, since a truncated last instruction can announce more
    // tokens than there are.
    auto clearFlag = [&](std::size_t index)
    {
        if (index >= tokenCount)
            return;
        const std::uint32_t token = Read32(tokens + 4 * index);
        if ((token & kPartialPrecision) == 0)
            return;
        Write32(tokens + 4 * index, token & ~kPartialPrecision);
        changed = true;
    };
    // Bits 24 to 27 give the number of tokens after the instruction token. For 0x02000001 the
    // opcode is 1 and the length 2, so the flag is cleared in token i + 1 and the walk goes on at
    // i + 3. A length of 0 still advances by one, so the loop ends for any input.
    for (std::size_t i = 0; i < tokenCount;)
    {
        const std::uint32_t token = Read32(tokens + 4 * i);
        const std::uint32_t opcode = token & 0xffffu;
        const std::uint32_t length = (token >> 24) & 0xfu;
        if (opcode == 31 && length == 2)
            clearFlag(i + 2); // a declaration: its register token
        else if (opcode == 26 || opcode == 27 || opcode == 41 || opcode == 45 || opcode == 47 ||
                 opcode == 48 || opcode == 81 || opcode == 96)
        {
            // Flow control, texture kill and constant definitions carry no destination flag.
        }
        else if (length > 1)
            clearFlag(i + 1); // the destination parameter
        i += length + 1;
    }
    // The checksum is recomputed only after a change, as it would otherwise still match.
    if (changed && size > 20)
        ComputeDXBCChecksum(container + 20, size - 20, container + 4);
    return changed;
}

namespace
{
bool StartsWith(const char* text, std::size_t length, std::size_t at, const char* prefix)
{
    const std::size_t prefixLength = std::strlen(prefix);
    return at <= length && length - at >= prefixLength && std::memcmp(text + at, prefix, prefixLength) == 0;
}
} // namespace

// For "vs_4_0" at index 3 or above, the tag is matched after the stage letter, position becomes 6
// and the separator moves it to 7, where the letters begin. Null text counts as empty and yields
// no bytes.
int ParseD3DShaderBytecode(const char* text, std::size_t length, int featureLevelIndex,
                           bool stripPartialPrecision, dynamic_array<std::uint8_t>& bytecode)
{
    bytecode.clear();
    if (text == nullptr)
        length = 0;
    struct Tag
    {
        const char* text;
        int level;
    };
    static const Tag kModernTags[] = {
        {"s_dx11", kD3DBytecodeLevel40}, {"s_4_0", kD3DBytecodeLevel40}, {"s_5_0", kD3DBytecodeLevel50}};
    static const Tag kLevel9Tags[] = {{"s_4_0_level_9_1", kD3DBytecodeLevel91},
                                      {"s_4_0_level_9_3", kD3DBytecodeLevel93}};
    const Tag* tags = featureLevelIndex >= 3 ? kModernTags : kLevel9Tags;
    const std::size_t tagCount = featureLevelIndex >= 3 ? 3 : 2;
    // Without a matching tag the level stays 9.1, so such a text is also subject to the
    // partial-precision step below.
    int level = kD3DBytecodeLevel91;
    std::size_t position = 0;
    for (std::size_t i = 0; i < tagCount; ++i)
        if (StartsWith(text, length, 1, tags[i].text))
        {
            level = tags[i].level;
            position = 1 + std::strlen(tags[i].text);
            break;
        }
    // The separator after the tag (or the stage letter when no tag matched).
    position = position + 1 < length ? position + 1 : length;
    // A root-signature marker takes 16 characters; a shorter rest is decoded as it is.
    if (StartsWith(text, length, position, "root12:") && length - position >= 16)
        position += 16;
    bytecode.reserve((length - position) / 2);
    while (position < length)
    {
        const unsigned char first = static_cast<unsigned char>(text[position]);
        // Characters below 'a', such as digits, underscores and line breaks, are skipped between
        // letter pairs.
        if (first < 'a')
        {
            ++position;
            continue;
        }
        if (position + 1 >= length)
            break; // a lone last letter carries no whole byte
        const unsigned char second = static_cast<unsigned char>(text[position + 1]);
        // The high half comes first: "ee" gives 4 * 16 + 4 = 0x44, the 'D' that opens a container.
        bytecode.push_back(static_cast<std::uint8_t>((first - 'a') * 16 + (second - 'a')));
        position += 2;
    }
    if (level < kD3DBytecodeLevel40 && stripPartialPrecision)
        StripDXBCPartialPrecision(bytecode.data(), bytecode.size());
    return level;
}

// Reads the capability record, so FillCapsD3D11 must have run before the first program is parsed.
int ParseD3DShaderBytecode(const std::string& text, dynamic_array<std::uint8_t>& bytecode)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return ParseD3DShaderBytecode(text.data(), text.size(), caps.d3d11FeatureLevel,
                                  caps.d3d11Adreno3Workaround, bytecode);
}

// Sizes are compared first, so memcmp sees only equal lengths, and two empty views count as equal
// without their pointers being read.
bool D3D11InputSignatureSet::Less::operator()(const Entry& a, const Entry& b) const
{
    if (a.view.size != b.view.size)
        return a.view.size < b.view.size;
    return a.view.size != 0 && std::memcmp(a.view.bytes, b.view.bytes, a.view.size) < 0;
}

const D3D11InputSignature* D3D11InputSignatureSet::GetInputSignature(const std::uint8_t* bytecode,
                                                                     std::size_t size)
{
    const std::uint8_t* chunk = FindDXBCChunk(bytecode, size, MakeDXBCFourCC('I', 'S', 'G', 'N'));
    if (chunk == nullptr)
        chunk = FindDXBCChunk(bytecode, size, MakeDXBCFourCC('I', 'S', 'G', '1'));
    if (chunk == nullptr)
        return nullptr;
    Entry entry;
    BuildDXBCContainer(&chunk, 1, entry.bytes);
    // The view points into the entry's own array, so it is set only after the container has been
    // built, and the stored entry depends on the move handing over that same storage.
    entry.view = {entry.bytes.data(), entry.bytes.size()};
    // An equal signature already stored keeps its copy; the new one is freed with `entry`.
    auto inserted = m_Signatures.insert(std::move(entry));
    // Set nodes do not move when others are inserted, so the pointer stays valid until Clear.
    return &inserted.first->view;
}

D3D11InputSignatureSet& GetD3D11InputSignatures()
{
    static D3D11InputSignatureSet signatures;
    return signatures;
}

const D3D11InputSignature* GetInputSignature(const std::uint8_t* bytecode, std::size_t size)
{
    return GetD3D11InputSignatures().GetInputSignature(bytecode, size);
}

// `fourCC` needs at least four characters. Offsets inside the chunk count from the payload's
// start, 8 bytes into the vector.
std::vector<std::uint8_t> BuildDXBCSignatureChunk(const char* fourCC, const std::vector<const char*>& names)
{
    std::vector<std::uint8_t> chunk(fourCC, fourCC + 4);
    auto put = [&chunk](std::uint32_t value)
    {
        for (int b = 0; b < 4; ++b)
            chunk.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
    };
    put(0); // the size, written below
    put(static_cast<std::uint32_t>(names.size()));
    put(8);
    // The names follow the 8-byte payload head and 24 bytes per element. For "POSITION" and
    // "COLOR" they start at 56 and 65, and the payload is 71 bytes.
    std::uint32_t nameOffset = static_cast<std::uint32_t>(8 + 24 * names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        for (std::uint32_t word : {nameOffset, 0u, 0u, 3u, static_cast<std::uint32_t>(i), 0x0fu})
            put(word);
        nameOffset += static_cast<std::uint32_t>(std::strlen(names[i]) + 1);
    }
    for (const char* name : names)
        chunk.insert(chunk.end(), name, name + std::strlen(name) + 1);
    // The size is known only once the names are appended, so it replaces the zero placeholder
    // here.
    const std::uint32_t size = static_cast<std::uint32_t>(chunk.size() - 8);
    for (int b = 0; b < 4; ++b)
        chunk[4 + b] = static_cast<std::uint8_t>(size >> (8 * b));
    return chunk;
}
