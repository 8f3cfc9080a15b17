// Feeds arbitrary shader assembly texts to the D3DX kit's assembler. No read outside the
// text; a success gives a version token first, the end token last and every instruction's
// length inside the stream; a failure gives a NUL-terminated error text and no code.
#include "Platform/D3DX/D3DX9.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that the sanitizer sees any read past the end.
    const std::vector<char> text(data, data + size);
    d3dx::ID3DXBuffer* code = nullptr;
    d3dx::ID3DXBuffer* errors = nullptr;
    const d3dx::HRESULT result = d3dx::D3DXAssembleShader(
        text.data(), static_cast<std::uint32_t>(text.size()), nullptr, nullptr, 0, &code, &errors);
    if (result == d3dx::D3D_OK)
    {
        if (code == nullptr || errors != nullptr || code->GetBufferSize() % 4 != 0 ||
            code->GetBufferSize() < 8)
            abort();
        std::vector<std::uint32_t> tokens(code->GetBufferSize() / 4);
        std::memcpy(tokens.data(), code->GetBufferPointer(), code->GetBufferSize());
        if ((tokens[0] & 0xFFFE0000u) != 0xFFFE0000u || tokens.back() != 0x0000FFFFu)
            abort();
        size_t at = 1;
        while (at + 1 < tokens.size())
            at += 1 + (tokens[at] >> 24);
        if (at != tokens.size() - 1)
            abort();
        code->Release();
    }
    else
    {
        if (code != nullptr || errors == nullptr || errors->GetBufferSize() == 0)
            abort();
        const char* message = static_cast<const char*>(errors->GetBufferPointer());
        if (message[errors->GetBufferSize() - 1] != '\0' || message[0] != '(')
            abort();
        errors->Release();
    }
    return 0;
}
