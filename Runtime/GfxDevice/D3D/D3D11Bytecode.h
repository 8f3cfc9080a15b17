#pragma once
// Direct3D 10/11 shader bytecode: the DXBC container (a header with a checksum, then tagged
// chunks), the program texts of the Direct3D 11 back end (stage letter, profile tag and the
// bytecode written as letters 'a' to 'p') and the interned input signatures that input
// layouts are created against. Everything here reads outside data (asset bundles) and stays
// within the bytes it is given.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/FoundationHash/DXBCChecksum.h"

#include <cstddef>
#include <cstdint>
#include <vector>
#include <set>
#include <string>

// "DXBC" as a little-endian 32-bit word.
constexpr std::uint32_t kDXBCMagic = 0x43425844u;
constexpr std::uint32_t MakeDXBCFourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// The first chunk with that FourCC, in offset-table order: a pointer to its FourCC; null when
// the data do not start with "DXBC", no chunk matches, or the header, the offset table or a
// chunk's header and payload do not lie inside the `size` bytes.
const std::uint8_t* FindDXBCChunk(const std::uint8_t* container, std::size_t size, std::uint32_t fourCC);
// The payload size stored in a chunk header (the 8 header bytes not counted).
std::uint32_t GetDXBCChunkSize(const std::uint8_t* chunk);

// Writes a container of the given chunks (each a pointer to its FourCC, copied with its
// header) into `out`, which is resized to 32 + sum(payload + 12) bytes; the checksum is
// computed last.
void BuildDXBCContainer(const std::uint8_t* const* chunks, std::size_t count,
                        dynamic_array<std::uint8_t>& out);
// A signature chunk ("ISGN", "OSGN") declaring the semantics in order, each index 0, float,
// one register each, all four components; names after the element table. For the programs
// the back end writes itself (blit, skinning).
std::vector<std::uint8_t> BuildDXBCSignatureChunk(const char* fourCC, const std::vector<const char*>& names);

// The bytecode level of a program text: 0 level 9.1 or no known tag, 2 level 9.3, 4 "dx11"
// or 4.0, 6 5.0.
enum
{
    kD3DBytecodeLevel91 = 0,
    kD3DBytecodeLevel93 = 2,
    kD3DBytecodeLevel40 = 4,
    kD3DBytecodeLevel50 = 6,
};
// Decodes a program text into `bytecode` for a device of that feature-level index (the tags
// of 10.0 and up from index 3, the level-9 tags below); `stripPartialPrecision` removes the
// partial-precision flags of the level-9 part of level-9 bytecode (devices with the "Adreno 3"
// workaround). A lone last letter is dropped. Returns the bytecode level.
int ParseD3DShaderBytecode(const char* text, std::size_t length, int featureLevelIndex,
                           bool stripPartialPrecision, dynamic_array<std::uint8_t>& bytecode);
// The same with the device's capability record (feature level, "Adreno 3" workaround).
int ParseD3DShaderBytecode(const std::string& text, dynamic_array<std::uint8_t>& bytecode);

// Clears the partial-precision flags in the "Aon9" chunk's Direct3D 9 token stream and
// recomputes the checksum when anything changed; true when it did.
bool StripDXBCPartialPrecision(std::uint8_t* container, std::size_t size);

// An interned input signature: a container holding only the shader's "ISGN" (or "ISG1")
// chunk. Equal signatures are one object, so a pointer identifies a signature.
struct D3D11InputSignature
{
    const std::uint8_t* bytes;
    std::size_t size;
};

class D3D11InputSignatureSet
{
public:
    // The interned signature of that bytecode; null when it has neither chunk.
    const D3D11InputSignature* GetInputSignature(const std::uint8_t* bytecode, std::size_t size);
    std::size_t GetCount() const { return m_Signatures.size(); }
    void Clear() { m_Signatures.clear(); }

private:
    struct Entry
    {
        dynamic_array<std::uint8_t> bytes{kMemGfxDevice};
        D3D11InputSignature view{nullptr, 0};
    };
    // Ordered by size, then byte-wise.
    struct Less
    {
        bool operator()(const Entry& a, const Entry& b) const;
    };
    std::set<Entry, Less> m_Signatures;
};

// The device's signature set (lives until ClearD3D11InputSignatures, at device destruction).
D3D11InputSignatureSet& GetD3D11InputSignatures();
const D3D11InputSignature* GetInputSignature(const std::uint8_t* bytecode, std::size_t size);
