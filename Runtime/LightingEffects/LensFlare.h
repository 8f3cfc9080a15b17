#pragma once
// Lens flares: the flare asset (a texture cut into images by a layout and the elements drawn
// along the line from the source through the centre of the view), the lens-flare component
// that places one at its game object, and the flare layer that lets a camera draw flares.
// The slots and fade tables live in the flare manager (HaloAndFlareManagers.h).

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

class ChannelAssigns;
class Texture;

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    static bool MightContainPPtr() { return false; }
    static bool IsAnimationChannel() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Flare : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(Flare, "Flare", NamedObject, 121, false, false)
public:
    Flare(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Draws the flare whose source lies at `viewPosition` (camera space) with brightness B
    // and the source's colour, as one chunk of quads of the device's dynamic geometry.
    void Render(const Vector3f& viewPosition, float brightness, const ColorRGBAf& lightColor,
                const ChannelAssigns& channels);

    // Image k's rectangle (x along u, y along 1 - v) inset by half a texel.
    void GetImageRect(uint32_t image, Vector2f& min, Vector2f& max);

    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    std::vector<FlareElement> m_Elements;
    bool m_UseFog = true;

private:
    void EnsureHalfTexel();
    float m_HalfTexel[2] = {-1.0f, -1.0f};
};

class LensFlare : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(LensFlare, "LensFlare", Behaviour, 123, false, false)
public:
    LensFlare(MemLabelId label, ObjectCreationMode mode);
    ~LensFlare() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    // Pushes the component's values into its slot (while registered).
    void UpdateFlareData();

    void SetBrightness(float brightness);
    void SetFadeSpeed(float speed);
    void SetColor(const ColorRGBAf& color);
    void SetFlare(PPtr<Flare> flare);
    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    PPtr<Flare> GetFlare() const { return m_Flare; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers.m_Bits = layers; }
    void SetDirectional(bool directional) { m_Directional = directional; }
    int GetHandle() const { return m_Handle; }

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color;
    float m_Brightness;
    float m_FadeSpeed;
    BitField m_IgnoreLayers;
    bool m_Directional;
    int m_Handle;
};

// Put on a camera's game object: while enabled the camera has a fade table and draws flares.
class FlareLayer : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(FlareLayer, "FlareLayer", Behaviour, 124, false, false)
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode);
    ~FlareLayer() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    const class Camera* m_Camera = nullptr;
};

// The cameras' post-layer flare call: draws the flares when the camera's game object carries
// an enabled flare layer.
void RenderFlareLayer(Camera& camera);
void RegisterFlareClasses();
