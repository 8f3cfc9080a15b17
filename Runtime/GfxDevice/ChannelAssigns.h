#pragma once
// Which mesh channel feeds each vertex input of a program: a target mask, a source mask
// and one source channel (or -1) per target. Targets: 0 position, 1 colour, 2 normal, 3 no
// input, 4-11 texture coordinates 0-7, 12-27 generic vertex attributes 0-15.

#include <cstdint>
#include <cstring>
#include <string>

enum
{
    kVertexCompCount = 28
};

class ChannelAssigns
{
public:
    ChannelAssigns() { std::memset(m_Channels, -1, sizeof(m_Channels)); }
    // The target reads the source shader channel. A target of -1 (the program has no
    // input for the channel) records only the source as used.
    void Bind(int sourceChannel, int target)
    {
        if (sourceChannel < 0 || sourceChannel >= 32)
            return;
        if (target != -1)
        {
            if (target < 0 || target >= kVertexCompCount)
                return;
            m_Channels[target] = int8_t(sourceChannel);
            m_TargetMap |= 1u << target;
        }
        m_SourceMap |= 1u << sourceChannel;
    }
    int GetSourceForTarget(int target) const
    {
        return target >= 0 && target < kVertexCompCount ? m_Channels[target] : -1;
    }
    uint32_t GetTargetMap() const { return m_TargetMap; }
    uint32_t GetSourceMap() const { return m_SourceMap; }
    bool IsEmpty() const { return m_TargetMap == 0; }
    bool operator==(const ChannelAssigns& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }

private:
    uint32_t m_TargetMap = 0;
    uint32_t m_SourceMap = 0;
    int8_t m_Channels[kVertexCompCount];
};
static_assert(sizeof(ChannelAssigns) == 36, "two masks and 28 channel bytes");

// Shader channels: the source numbers of Bind and the bits of the source mask.
enum
{
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8
};

// The channel whose name ("VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1"-"TEXCOORD3",
// "TANGENT") equals `name` in upper case, or -1.
int GetShaderChannelFromName(const std::string& name);
// Upper-case copy; only the ASCII letters a-z change.
std::string ToUpper(const std::string& text);
