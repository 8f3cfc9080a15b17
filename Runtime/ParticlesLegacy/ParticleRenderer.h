#pragma once
// The legacy particle renderer (26): draws the particles of the legacy emitter on its game
// object as one quad each, written in view space into the device's dynamic geometry buffer:
// camera-facing billboards (optionally sorted back to front), two velocity-stretched forms,
// and quads lying flat or standing upright, with an optional texture sheet over their life.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

class DynamicVBO;
class GfxDevice;
class VertexDeclaration;

enum LegacyParticleRenderMode
{
    kLegacyRenderBillboard = 0,
    kLegacyRenderStretchedForward = 1,
    kLegacyRenderSortedBillboard = 2,
    kLegacyRenderStretched = 3,
    kLegacyRenderHorizontal = 4,
    kLegacyRenderVertical = 5
};

// The texture sheet: columns, rows and passes over a particle's life.
struct UVAnimation
{
    int32_t xTile = 1;
    int32_t yTile = 1;
    float cycles = 1.0f;
    static const char* GetTypeString() { return "UVAnimation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile", 2048);
        transfer.Transfer(yTile, "y Tile", 2048);
        transfer.Transfer(cycles, "cycles", 2048);
    }
};

// What a legacy particle draw needs of the camera and the device.
struct LegacyParticleView
{
    Matrix4x4f view;          // the device's view matrix
    Matrix4x4f cameraToWorld; // the camera transform (its rotation turns the upright quads)
    Vector3f cameraVelocity;
    bool orthographic = false;
    float farPlaneLength = 1.0f; // world-space height of the far plane
    float farClip = 1000.0f;
    bool swizzleColors = false;
};

class ParticleRenderer : public Renderer
{
    ZELVA_DECLARE_OBJECT_CLASS(ParticleRenderer, "ParticleRenderer", Renderer, 26, false, false)
public:
    ParticleRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // Writes and draws the quads into the buffer for the given view (the device, when given,
    // draws them with an identity view matrix and the custom properties); the quad count.
    int RenderParticles(ParticleEmitter& emitter, const LegacyParticleView& view, DynamicVBO& vbo,
                        const ChannelAssigns& channels, VertexDeclaration* declaration, GfxDevice* device);

    void GenerateUVTiles();
    void SetUVFrames(const Rectf* frames, int count);
    const dynamic_array<Rectf>& GetUVFrames() const { return m_UVFrames; }

    int GetRenderMode() const { return m_StretchParticles; }
    void SetRenderMode(int mode) { m_StretchParticles = mode; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float value) { m_MaxParticleSize = value; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    int GetUVAnimationXTile() const { return m_UVAnimation.xTile; }
    void SetUVAnimationXTile(int value);
    int GetUVAnimationYTile() const { return m_UVAnimation.yTile; }
    void SetUVAnimationYTile(int value);
    float GetUVAnimationCycles() const { return m_UVAnimation.cycles; }
    void SetUVAnimationCycles(float value);

private:
    ParticleEmitter* FindEmitter() const;
    void AdjustBoundsForStretch(const LegacyParticleArray& particles, MinMaxAABB& bounds) const;

    int32_t m_StretchParticles;
    float m_LengthScale;
    float m_VelocityScale;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    UVAnimation m_UVAnimation;
    dynamic_array<Rectf> m_UVFrames;
};
