// Feeds arbitrary program texts and containers to the Direct3D 11 bytecode readers: the text
// decoder at every feature level (with the level-9 partial-precision strip), the chunk search
// and the input-signature interning. No read outside the data; the decoded bytecode is never
// longer than half the text; a found chunk lies inside the container.
#include "Runtime/GfxDevice/D3D/D3D11Bytecode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int featureLevel = data[0] % 6;
    const bool strip = (data[0] & 0x80) != 0;
    // An exact-size copy, so that the sanitizer sees any read past the end.
    const std::vector<char> text(data + 1, data + size);
    dynamic_array<std::uint8_t> bytecode;
    ParseD3DShaderBytecode(text.data(), text.size(), featureLevel, strip, bytecode);
    if (bytecode.size() > text.size() / 2)
        abort();

    // The rest of the input as a container, and the decoded bytecode as one.
    const std::vector<std::uint8_t> raw(data + 1, data + size);
    for (const auto& [bytes, length] :
         {std::pair<const std::uint8_t*, size_t>{raw.data(), raw.size()}, {bytecode.data(), bytecode.size()}})
    {
        for (std::uint32_t fourCC : {MakeDXBCFourCC('I', 'S', 'G', 'N'), MakeDXBCFourCC('I', 'S', 'G', '1'),
                                     MakeDXBCFourCC('A', 'o', 'n', '9'), MakeDXBCFourCC('S', 'H', 'D', 'R')})
        {
            const std::uint8_t* chunk = FindDXBCChunk(bytes, length, fourCC);
            if (chunk != nullptr &&
                (chunk < bytes || static_cast<size_t>(chunk - bytes) + 8 + GetDXBCChunkSize(chunk) > length))
                abort();
        }
        D3D11InputSignatureSet signatures;
        const D3D11InputSignature* signature = signatures.GetInputSignature(bytes, length);
        if (signature != nullptr &&
            FindDXBCChunk(signature->bytes, signature->size, MakeDXBCFourCC('I', 'S', 'G', 'N')) == nullptr &&
            FindDXBCChunk(signature->bytes, signature->size, MakeDXBCFourCC('I', 'S', 'G', '1')) == nullptr)
            abort();
    }
    return 0;
}
