#pragma once
// The process-wide map from an engine texture id to the back end's texture record. A
// missing entry and a null record both mean "no texture". Created when the device is
// installed and deleted with it.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <unordered_map>

class TextureIdMap
{
public:
    // Inserts or replaces the record of the id.
    void UpdateTexture(TextureID texture, intptr_t record) { m_Records[texture] = record; }
    void RemoveTexture(TextureID texture) { m_Records.erase(texture); }
    // The record, or 0 when none.
    intptr_t QueryNativeTexture(TextureID texture) const
    {
        const auto it = m_Records.find(texture);
        return it != m_Records.end() ? it->second : 0;
    }
    size_t GetCount() const { return m_Records.size(); }

    static void Initialize();
    static void Uninitialize();
    // Null before Initialize and after Uninitialize.
    static TextureIdMap* Get();

private:
    std::unordered_map<TextureID, intptr_t> m_Records;
};
