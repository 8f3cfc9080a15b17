/*
 * Finds a shader channel's number from its name, ignoring ASCII case.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"

namespace
{
// Indexed by the kShaderChannel constants, so the order must match them: "Tangent" becomes
// "TANGENT" and gives 7.
const char* const kShaderChannelNames[kShaderChannelCount] = {
    "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
};
} // namespace

std::string ToUpper(const std::string& text)
{
    std::string upper(text);
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return upper;
}

int GetShaderChannelFromName(const std::string& name)
{
    const std::string upper = ToUpper(name);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (upper == kShaderChannelNames[i])
            return i;
    }
    return -1;
}
