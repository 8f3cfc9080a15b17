/*
 * Runs whole programs through D3DXAssembleShader and checks what comes out. Two tests compare the
 * full token stream of a vertex and a pixel program with literal words, and a third feeds in
 * faulty texts and looks for the reason in the error. They share Assemble, which also checks that
 * a call yields either code or an error text and releases the buffers.
 */
#include "Platform/D3DX/D3DX9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace d3dx;

namespace
{
// The tokens of a text, or the error text in `error`.
std::vector<std::uint32_t> Assemble(const std::string& text, std::string* error = nullptr)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT result = D3DXAssembleShader(text.data(), static_cast<std::uint32_t>(text.size()), nullptr,
                                              nullptr, D3DXSHADER_SKIPVALIDATION, &code, &errors);
    std::vector<std::uint32_t> tokens;
    // The tokens are copied into a vector because the buffer is released before the return; on
    // failure the vector stays empty.
    if (result == D3D_OK && code != nullptr)
    {
        tokens.resize(code->GetBufferSize() / 4);
        std::memcpy(tokens.data(), code->GetBufferPointer(), tokens.size() * 4);
    }
    // Copies the NUL-terminated text into the caller's string, which must happen before Release
    // deletes the buffer.
    if (errors != nullptr && error != nullptr)
        *error = static_cast<const char*>(errors->GetBufferPointer());
    // EXPECT does not leave the function on a mismatch, so the releases below still run.
    EXPECT_EQ(result == D3D_OK, code != nullptr);
    EXPECT_EQ(result == D3D_OK, errors == nullptr);
    if (code != nullptr)
        code->Release();
    if (errors != nullptr)
        errors->Release();
    return tokens;
}
} // namespace

TEST(D3DX9Assembler, VertexProgramTokens)
{
    // The comments must leave no tokens. c4.w repeats index 3 four times, giving the FF in
    // 0xA0FF0004, and _sat adds 1 << 20 to the .xy mask 3 << 16 in 0x80130001.
    const std::vector<std::uint32_t> tokens = Assemble("vs_2_0\n"
                                                       "// a comment\n"
                                                       "def c4, 1.0, 0.5, 0, -2 ; trailing\n"
                                                       "dcl_position v0\n"
                                                       "dcl_texcoord1 v3\n"
                                                       "dp4 oPos.x, v0, c0\n"
                                                       "mad_sat r1.xy, -v3.yx, c4.w, r0_abs\n"
                                                       "mov oT0, v3\n");
    const std::vector<std::uint32_t> expected = {
        0xFFFE0200u,
        // def c4 with its four floats
        0x05000051u, 0xA00F0004u, 0x3F800000u, 0x3F000000u, 0x00000000u, 0xC0000000u,
        // dcl_position v0; dcl_texcoord1 v3
        0x0200001Fu, 0x80000000u, 0x900F0000u, 0x0200001Fu, 0x80010005u, 0x900F0003u,
        // dp4 oPos.x, v0, c0
        0x03000009u, 0xC0010000u, 0x90E40000u, 0xA0E40000u,
        // mad_sat r1.xy, -v3.yx (y x x x), c4.w, r0_abs
        0x04000004u, 0x80130001u, 0x91010003u, 0xA0FF0004u, 0x8BE40000u,
        // mov oT0, v3
        0x02000001u, 0xE00F0000u, 0x90E40003u, 0x0000FFFFu};
    EXPECT_EQ(tokens, expected);
}

TEST(D3DX9Assembler, PixelProgramTokens)
{
    // The .xy mask is the 3 in 0x90030000. For dcl_2d the type lands at bit 27: 0x80000000 | 2 <<
    // 27 = 0x90000000. _pp adds 2 << 20, so r0 becomes 0x802F0000.
    const std::vector<std::uint32_t> tokens = Assemble("ps_3_0\n"
                                                       "dcl_texcoord0 v0.xy\n"
                                                       "dcl_2d s0\n"
                                                       "texld_pp r0, v0, s0\n"
                                                       "mul oC0, r0, c1\n");
    const std::vector<std::uint32_t> expected = {0xFFFF0300u, 0x0200001Fu, 0x80000005u, 0x90030000u,
                                                 0x0200001Fu, 0x90000000u, 0xA00F0800u, 0x03000042u,
                                                 0x802F0000u, 0x90E40000u, 0xA0E40800u, 0x03000005u,
                                                 0x800F0800u, 0x80E40000u, 0xA0E40001u, 0x0000FFFFu};
    EXPECT_EQ(tokens, expected);
}

TEST(D3DX9Assembler, BadTextsFailWithTheLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Messages are fragments, so the rest of the wording may change; those starting with "(1)" or
    // "(2)" also pin the line. The texld row gets the instruction error, not one about s0, because
    // the stage rule is checked before the operands.
    const Case cases[] = {
        {"mov r0, r1\n", "(1): error: the text must begin with"},
        {"", "(1): error: the text must begin with"},
        {"vs_2_0\nfrob r0, r1\n", "(2): error: unknown instruction 'frob'"},
        {"vs_2_0\nmov r99, r1\n", "(2): error: register 'r99' is not available"},
        {"vs_2_0\nmov q0, r1\n", "(2): error: bad register 'q0'"},
        {"vs_2_0\nmov r0.yx, r1\n", "bad write mask"},
        {"vs_2_0\nmov r0, r1.xq\n", "bad swizzle"},
        {"vs_2_0\nmov r0\n", "wrong number of operands"},
        {"vs_2_0\nmov r0, \n", "empty operand"},
        {"ps_2_0\nmov oPos, r0\n", "not available in this shader model"},
        {"vs_2_0\ntexld r0, v0, s0\n", "is not allowed in this shader model"},
        {"vs_2_0\ndef c0, 1, x, 0, 0\n", "bad number 'x'"},
        {"vs_2_0\ndcl_fancy v0\n", "unknown declaration"},
        {"vs_2_0\nmov_wobble r0, r1\n", "unknown instruction modifier"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        // An empty vector stands for failure here, since a successful run yields at least the
        // version and end tokens.
        EXPECT_TRUE(Assemble(c.text, &error).empty()) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
    }
    // Without an out pointer for the code nothing is made.
    EXPECT_EQ(D3DXAssembleShader("vs_2_0", 6, nullptr, nullptr, 0, nullptr, nullptr), E_INVALIDARG);
}
