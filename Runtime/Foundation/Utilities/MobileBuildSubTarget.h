#pragma once
// A mobile build's sub-target in one word: the texture sub-target in bits 0-7 and the mask of
// enabled graphics APIs in bits 8-31.

#include <cstdint>

class MobileBuildSubTarget
{
public:
    MobileBuildSubTarget(uint32_t textureSubtarget, uint32_t graphicsAPIMask)
        : m_Word((textureSubtarget & 0xFFu) | (graphicsAPIMask << 8))
    {
    }
    uint32_t GetGraphicsAPIMask() const { return m_Word >> 8; }
    bool IsGraphicsAPIEnabled(uint32_t api) const { return (GetGraphicsAPIMask() >> (api & 31)) & 1u; }
    uint32_t GetTextureSubtarget() const { return m_Word & 0xFFu; }
    uint32_t GetWord() const { return m_Word; }

private:
    uint32_t m_Word;
};
