// The blend-shape data's lookups and the mesh's replacement of its blend shapes.

#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstring>

// The name and its CRC-32 change together, because FindChannelIndexByHash compares the stored hash
// and does not look at the text.
void BlendShapeChannel::SetName(const char* text)
{
    name.assign(text != nullptr ? text : "", kMemString);
    nameHash = CRC32OfString(text);
}

const char* BlendShapeData::GetChannelName(int index) const
{
    if (index < 0 || size_t(index) >= channels.size())
        return "";
    const char* text = channels[index].name.c_str();
    return text != nullptr ? text : "";
}

// Scans from the front, so of two channels with the same name the lower index wins. Null finds
// nothing, while an empty string matches a channel without a name.
int BlendShapeData::FindChannelIndex(const char* text) const
{
    if (text == nullptr)
        return -1;
    for (size_t i = 0; i < channels.size(); ++i)
    {
        const char* channelName = channels[i].name.c_str();
        if (std::strcmp(channelName != nullptr ? channelName : "", text) == 0)
            return int(i);
    }
    return -1;
}

int BlendShapeData::FindChannelIndexByHash(uint32_t hash) const
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].nameHash == hash)
            return int(i);
    return -1;
}

void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    channels.clear_dealloc();
    fullWeights.clear_dealloc();
}

void Mesh::SwapBlendShapeData(const BlendShapeData& data)
{
    // Unsharing comes before the write, so that the new shapes are not written into shared mesh
    // data; users are notified last, once the shapes are in place.
    UnshareMeshData();
    m_BlendShapeData = data;
    NotifyObjectUsers(kDidModifyMesh);
}
