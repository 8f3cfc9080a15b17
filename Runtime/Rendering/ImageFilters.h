#pragma once
// A camera's post-processing: the image filters of its script components in two groups (after
// opaque geometry, and after everything), the temporary targets that chain them, and the blits
// that filters and scripts use to draw a texture through a material.

#include "Runtime/Rendering/ImageFilter.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <vector>

class CameraView;
class RenderTexture;
class Texture;
namespace Zelva
{
class Material;
}

class ImageFilters
{
public:
    // Into the opaque group or the final group, after the last filter whose component does
    // not come later on the game object (equal positions keep the order of adding).
    void Add(const ImageFilter& filter);
    // Removes every filter of the same component and callback from both groups.
    void Remove(const ImageFilter& filter);
    bool HasFilters() const { return !m_OpaqueFilters.empty() || !m_Filters.empty(); }
    bool HasOpaqueFilters() const { return !m_OpaqueFilters.empty(); }
    const std::vector<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const std::vector<ImageFilter>& GetFilters() const { return m_Filters; }

    // Takes the first target (with depth) and the opaque group's target for a render.
    void Prepare(bool force, bool hdr, int antiAliasing);
    // Where the camera's picture stands after the opaque group.
    RenderTexture* GetTargetForCamera(bool needsRT, bool usesScreen) const;
    // Runs one group from its source into its destination.
    // view is the camera whose picture the filters take (null: none).
    void DoRender(RenderTexture* target, bool needsRT, bool opaqueOnly, bool usesScreen, bool hdr,
                  const CameraView* view);

    RenderTexture* GetFirstTarget() const { return m_FirstTarget; }
    RenderTexture* GetOpaqueTarget() const { return m_OpaqueTarget; }
    RenderTexture* GetLastTarget() const { return m_LastTarget; }

    // Draws the source through the material: pass -1 draws every pass; another pass outside
    // the material logs an error and draws nothing.
    static void Blit(Texture* source, RenderTexture* destination, Zelva::Material* material, int pass,
                     bool setTarget, int cubeFace);
    static void BlitMultiTap(Texture* source, RenderTexture* destination, Zelva::Material* material,
                             int tapCount, const float* tapOffsets, int cubeFace);

private:
    static int OrderKey(const ImageFilter& filter);
    static void InsertOrdered(std::vector<ImageFilter>& list, const ImageFilter& filter);
    void ReturnToPool(RenderTexture*& texture);

    std::vector<ImageFilter> m_OpaqueFilters;
    std::vector<ImageFilter> m_Filters;
    RenderTexture* m_FirstTarget = nullptr;
    RenderTexture* m_OpaqueTarget = nullptr;
    RenderTexture* m_LastTarget = nullptr;
};

// A blit without a material: through the blit-copy material, or, with no source, a copy of
// the view's screen rectangle (without a view, the destination's size) from the framebuffer
// into the destination.
void BlitOrGrab(Texture* source, RenderTexture* destination, const CameraView* view);
// The surfaces a filter's output is bound with: its own, or, while a filter runs into the
// chain's final destination of the source's size, the destination's colour with the source's
// depth. Null: the back buffer's. False when the texture cannot be created.
bool GetFilterTargetSurfaces(RenderTexture* texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth);
