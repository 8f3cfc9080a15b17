#pragma once
// A camera's cache of prepared shadow maps: per light, the shadow texture, the world-to-shadow
// matrix and the receiver constants computed when the light's shadow map was rendered for
// that camera. Lights are known by their instance ID.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <cstdint>
#include <unordered_map>

struct CachedShadowMap
{
    int32_t shadowTextureInstanceID = 0;
    Matrix4x4f worldToShadow;
    Vector4f receiverConstants[4];
};

class ShadowMapCache
{
public:
    // Null when the light has no record.
    const CachedShadowMap* Find(int32_t lightInstanceID) const
    {
        auto found = m_Entries.find(lightInstanceID);
        return found != m_Entries.end() ? &found->second : nullptr;
    }
    // Stores or replaces the light's record.
    void Store(int32_t lightInstanceID, const CachedShadowMap& record)
    {
        m_Entries[lightInstanceID] = record;
    }
    void Clear() { m_Entries.clear(); }
    size_t GetCount() const { return m_Entries.size(); }

private:
    std::unordered_map<int32_t, CachedShadowMap> m_Entries;
};
