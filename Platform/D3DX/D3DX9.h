#pragma once
// The shader-assembly entry point of the D3DX kit: D3DXAssembleShader turns Direct3D 9 shader
// assembly text into the token stream CreateVertexShader and CreatePixelShader take. The kit
// knows the version lines "vs_2_0", "vs_3_0", "ps_2_0" and "ps_3_0"; "//" and ";" comments;
// "def", "defi", "defb" and the "dcl" forms (usage semantics and sampler types); the
// arithmetic, matrix and texture instructions of those models with write masks, swizzles,
// negation, "_abs", "_sat" and "_pp"; and the register files of both stages. Anything else
// fails with an error text naming the line.

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx
{
using HRESULT = std::int32_t;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr std::uint32_t D3DXSHADER_SKIPVALIDATION = 0x2;

// A block of bytes the kit hands out (code or error text); released by its owner.
class ID3DXBuffer
{
public:
    explicit ID3DXBuffer(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    const void* GetBufferPointer() const { return m_Bytes.data(); }
    std::uint32_t GetBufferSize() const { return static_cast<std::uint32_t>(m_Bytes.size()); }
    void Release() { delete this; }

private:
    std::vector<std::uint8_t> m_Bytes;
};

struct D3DXMACRO
{
    const char* Name;
    const char* Definition;
};

// Assembles `length` bytes of text. On success *code holds the tokens (version first, end
// token last) and *errors is null; on failure *code is null and *errors holds a
// NUL-terminated text "(line): error: ..." and the result is D3DXERR_INVALIDDATA. Defines
// and the include handler are not supported (must be null).
HRESULT D3DXAssembleShader(const char* text, std::uint32_t length, const D3DXMACRO* defines, void* include,
                           std::uint32_t flags, ID3DXBuffer** code, ID3DXBuffer** errors);
} // namespace d3dx
