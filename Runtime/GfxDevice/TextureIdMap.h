#pragma once
// The process-wide map from an engine texture id to the back end's native texture object.
// A missing entry and a null record both mean "no texture". Created when the device is
// installed and deleted with it; used only on the thread that drives the real device.
// Ids come from CreateTextureID and start at 1: -1 and -2 mark empty and deleted buckets.

#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class TextureIdMap
{
public:
    TextureIdMap();

    // Inserts or replaces the record of the id.
    void UpdateTexture(TextureID texture, intptr_t record);
    // Marks the id's bucket deleted; an id that is not present changes nothing.
    void RemoveTexture(TextureID texture);
    // The record, or 0 when none.
    intptr_t QueryNativeTexture(TextureID texture) const;
    size_t GetCount() const { return m_Records.size(); }
    size_t GetBucketCount() const { return m_Records.bucket_count(); }

    // Allocates the map (InitializeGfxDevice); a second call keeps the existing one.
    static void Initialize();
    // Frees the map (DestroyGfxDevice).
    static void Uninitialize();
    // Null before Initialize and after Uninitialize.
    static TextureIdMap* Get();

private:
    struct IdHash
    {
        size_t operator()(TextureID id) const { return size_t(uint32_t(id)) * 2654435761u; }
    };
    dense_hash_map<TextureID, intptr_t, IdHash> m_Records;
};
