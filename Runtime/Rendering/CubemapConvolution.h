#pragma once
// GPU passes that write whole cube maps face by face and mip by mip with full-screen quads:
// blending two cube maps into a third, and building the filtered mip chain of a reflection
// cube map by blurring and copying between two cube textures of the same size. The passes
// use the built-in shaders "Hidden/CubeBlend", "Hidden/CubeCopy" and "Hidden/CubeBlur",
// found by name through the script mapper.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

class GfxDevice;
class Texture;
namespace Zelva
{
class Material;
}

// One call's drawing state: the material whose pass is applied, the per-face properties and
// the device.
class CubemapDrawState
{
public:
    explicit CubemapDrawState(GfxDevice& device);
    // Applies pass 0 of the material when it is not the current one.
    void SetMaterial(Zelva::Material* material);
    void SetTexture(const char* name, Texture& texture);
    MaterialPropertyBlock& GetProperties() { return m_Properties; }
    GfxDevice& GetDevice() { return m_Device; }
    const ChannelAssigns* GetChannels() const { return m_Channels; }

private:
    Zelva::Material* m_Material = nullptr;
    const ChannelAssigns* m_Channels = nullptr;
    MaterialPropertyBlock m_Properties;
    GfxDevice& m_Device;
};

// The quad of one face at one mip level of the target, at the given depth; the state's
// properties are applied and then emptied.
void DrawCubemapFace(int mip, Texture* target, GfxDevice& device, CubemapDrawState& state, int face,
                     float depth);
// Blends a and b (t clamped to 0..1) into every mip and face of the destination; false when
// the blend shader is missing.
bool BlendCubemap(Texture* a, Texture* b, float t, Texture* destination);
// One step of the reflection convolution: -1 when a texture is null or a shader is missing;
// 1 when this call produced the last level of face 5 (complete), else 0.
int ConvolveCubemap(Texture* first, Texture* second, bool noInitialCopy, unsigned faceMask, unsigned firstMip,
                    unsigned lastMip, bool finish);
// Forgets the shared materials (the start-up list's shutdown clean-up runs it).
void ResetCubemapMaterials(void* unusedUserData = nullptr);
