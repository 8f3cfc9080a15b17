#pragma once
// A camera's cache of prepared shadow maps: per light, the shadow map rendered for it during
// the camera's render and the cascade data that goes with it, so that a later pass of the same
// render (the second eye of a stereo render) takes the stored map instead of rendering the
// light's shadows again. Lights are known by their instance ID (0 for a null light). Also the
// per-light scissor of the lighting passes and the render loops' blit material. Main thread
// only.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstdint>
#include <functional>
#include <map>
#include <new>

class GfxDevice;
class RenderTexture;
namespace Zelva
{
class Material;
}

// The cache's map nodes come from the shadow label, like the cache itself.
template <typename T> class ShadowMapCacheAllocator
{
public:
    typedef T value_type;
    ShadowMapCacheAllocator() = default;
    template <typename U> ShadowMapCacheAllocator(const ShadowMapCacheAllocator<U>&) {}
    T* allocate(size_t count)
    {
        void* block = malloc_internal(count * sizeof(T), alignof(T), kMemShadow, kAllocateOptionNone,
                                      __FILE__, __LINE__);
        // The map cannot take a null node: a failed allocation (already reported) ends here.
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { free_alloc_internal(block, kMemShadow); }
    template <typename U> bool operator==(const ShadowMapCacheAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const ShadowMapCacheAllocator<U>&) const { return false; }
};

struct CachedShadowMap
{
    // The light's shadow map, a temporary render texture of the pool.
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4];
    // The near distance of cascade 0, then the far distance of cascades 0 to 3.
    float splitDistances[5] = {0, 0, 0, 0, 0};
    // Per cascade: bounding-sphere centre (x, y, z) and squared radius (w).
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 0;
};

class ShadowMapCache
{
public:
    // Null when the light has no record. A found record stays where it is, unchanged, until
    // the cache is cleared: adding records for other lights does not move it.
    const CachedShadowMap* Find(int32_t lightInstanceID) const
    {
        auto found = m_Entries.find(lightInstanceID);
        return found != m_Entries.end() ? &found->second : nullptr;
    }
    // Stores a copy of the record when the light has none; an existing record stays as it is.
    // True when stored; false also when no node could be had (the out-of-memory report is
    // written), and the caller then keeps the map as for any record it did not add.
    bool Add(int32_t lightInstanceID, const CachedShadowMap& record)
    {
        try
        {
            return m_Entries.emplace(lightInstanceID, record).second;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    // Gives every shadow map back in ascending order of instance ID, then empties the cache.
    void Clear(const std::function<void(RenderTexture* shadowMap)>& release);
    // Gives the shadow maps back to the temporary render-texture pool (when it exists), then
    // empties the cache.
    void Clear();
    size_t GetCount() const { return m_Entries.size(); }

private:
    std::map<int32_t, CachedShadowMap, std::less<int32_t>,
             ShadowMapCacheAllocator<std::pair<const int32_t, CachedShadowMap>>>
        m_Entries;
};

// An empty cache under the shadow label; null when that memory cannot be had.
ShadowMapCache* CreateShadowMapCache();
// Frees the cache with its records; their shadow maps are not given back. Null does nothing.
void DestroyShadowMapCache(ShadowMapCache* cache);
inline void ClearShadowMapCache(ShadowMapCache& cache)
{
    cache.Clear();
}
inline const CachedShadowMap* FindCachedShadowMap(const ShadowMapCache& cache, int32_t lightInstanceID)
{
    return cache.Find(lightInstanceID);
}
// True when the record was stored (the light had no entry and memory was had).
inline bool AddCachedShadowMap(ShadowMapCache& cache, const CachedShadowMap& record, int32_t lightInstanceID)
{
    return cache.Add(lightInstanceID, record);
}

// The scissor rectangle of a light: its screen rectangle normalised to the viewport (0..1)
// placed in the viewport (pixels), in single precision.
RectInt ComputeLightScissorRect(const Rectf& lightRect, const Rectf& viewport);
// Sets that rectangle on the device, which turns the scissor test on.
void SetLightScissorRect(const Rectf& lightRect, const Rectf& viewport, GfxDevice& device);
// Puts back the state saved before the light loop: the saved rectangle when the scissor test
// was on, else the test off.
void RestoreScissorState(bool wasEnabled, const RectInt& savedRect, GfxDevice& device);

// The material of the render loops' blits, kept in one process-wide pointer: made on first use
// from the shader "Hidden/BlitCopy" (found through the script mapper), hidden and not saved
// (hide flags 61). Without that shader, logs "Unable to use Blit. Shader is not yet
// initialized!" and gives null; the next call looks again.
Zelva::Material* GetBlitCopyMaterial();
// Forgets the blit material (it is not destroyed: the objects' own clean-up owns it), so that
// the next GetBlitCopyMaterial makes a new one. The clean-up callback of a start-up list entry
// (order 0, no initialise callback, no user data): it runs with the shutdown clean-up.
void ResetBlitMaterial(void* unusedUserData = nullptr);
