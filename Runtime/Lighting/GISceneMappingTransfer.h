#pragma once
// The stored form of the realtime GI scene mapping's records. Each record is stored field by
// field without padding, so its stored size (the smallest size the readers check counts
// against) differs from the in-memory record wherever a hash follows a 4-byte field.
//
// An array read while the reader's resource-image mode is armed holds only a count and a
// byte offset into the image. The mapping's records are then decoded from the image into
// memory the mapping owns: the renderer entries because their references are converted from
// file-local identifiers to instance IDs, the others because their in-memory layout (hashes
// aligned to 8 bytes) is not the stored one, and because appending and removing scenes
// rewrites every table in place.

#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ResourceImage;

template <> struct SerializeTraits<GIRendererInformation>
{
    typedef GIRendererInformation value_type;
    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    static constexpr bool IsBasicType() { return false; }
    // Reference (4 + 8), rectangle (16), system (4), hash (16).
    static constexpr size_t kMinimumSerializedSize = 48;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.renderer, "renderer");
        transfer.Transfer(data.dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(data.systemId, "systemId");
        transfer.Transfer(data.instanceHash, "instanceHash");
    }
};

template <> struct SerializeTraits<GISystemInformation>
{
    typedef GISystemInformation value_type;
    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 5 * 4 + 2 * 16;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.rendererIndex, "rendererIndex");
        transfer.Transfer(data.rendererSize, "rendererSize");
        transfer.Transfer(data.atlasIndex, "atlasIndex");
        transfer.Transfer(data.atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(data.atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(data.inputSystemHash, "inputSystemHash");
        transfer.Transfer(data.radiositySystemHash, "radiositySystemHash");
    }
};

template <> struct SerializeTraits<GISystemAtlasInformation>
{
    typedef GISystemAtlasInformation value_type;
    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4 + 16 + 4;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.atlasSize, "atlasSize");
        transfer.Transfer(data.atlasHash, "atlasHash");
        transfer.Transfer(data.firstSystemId, "firstSystemId");
    }
};

template <> struct SerializeTraits<GITerrainChunksInformation>
{
    typedef GITerrainChunksInformation value_type;
    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 3 * 4;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstSystemId, "firstSystemId");
        transfer.Transfer(data.numChunksInX, "numChunksInX");
        transfer.Transfer(data.numChunksInY, "numChunksInY");
    }
};

// The readers' resource-image step for the mapping's tables (found by argument-dependent
// look-up in place of the generic view): `count` stored records at `offset` in `image` are
// decoded into `data`. Records reaching outside the image (offset + count x stored size,
// computed in 64 bits), a negative count or offset, or no image leave `data` empty and log an
// error naming the source.
void AssignResourceImageArray(std::vector<GIRendererInformation>& data, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName);
void AssignResourceImageArray(std::vector<GISystemInformation>& data, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName);
void AssignResourceImageArray(std::vector<GISystemAtlasInformation>& data, ResourceImage* image,
                              int32_t count, int32_t offset, const std::string& sourceName);
void AssignResourceImageArray(std::vector<GITerrainChunksInformation>& data, ResourceImage* image,
                              int32_t count, int32_t offset, const std::string& sourceName);
