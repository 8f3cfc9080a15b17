#pragma once
// The sky behind a camera's opaque geometry: the Skybox component (class 45) that gives a
// camera its own sky material, and the drawing of any sky material around a camera, either as
// a six-sided cube whose faces use one pass each or as a procedural sphere drawn with every
// sky pass.

#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"

class Camera;
class GfxDevice;
class Shader;
namespace Zelva
{
class Material;
}

class Skybox : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Skybox, "Skybox", Behaviour, 45, false, true)
public:
    Skybox(MemLabelId label, ObjectCreationMode mode);

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The resolved custom sky: null when unset or when the reference does not resolve.
    Zelva::Material* GetMaterial() const;
    // Stores the material's instance ID (0 for null).
    void SetMaterial(Zelva::Material* material);
    int32_t GetMaterialInstanceID() const { return m_CustomSkybox.GetInstanceID(); }

private:
    PPtr<Zelva::Material> m_CustomSkybox;
};

// Puts class 45 into the class registry (the player calls it with the other engine classes).
void RegisterSkyboxClass();

// The sky material of the scene's render settings, or null.
Zelva::Material* GetRenderSettingsSkyboxMaterial();
// True when the ambient mode is the skybox's and a sky material is set.
bool IsAmbientFromSkybox();

// A shader flagged as a procedural sky is drawn as a sphere even with six passes: its active
// sub-shader has the tag "ProceduralSky" = "True".
bool IsProceduralSkyShader(const Shader& shader);

// Draws the material around the camera into the device's current target; null does nothing.
void DrawSkybox(Zelva::Material* material, const Camera& camera);
// A camera's sky outside its render: the camera's sky projection (at its near plane) and view,
// depth and stencil cleared first when asked, then DrawSkybox with the camera's sky material.
// Nothing without a camera or a sky material.
void DrawCameraSkybox(bool clearDepth, Camera* camera);
// Steps of DrawSkybox.
void SetupSkyboxMatrices(const Camera& camera, GfxDevice& device);
void SetupSkyboxLighting(const Camera& camera, GfxDevice& device);
void DrawSkyboxCubeFace(Zelva::Material& material, int faceIndex);
void DrawSkyboxSphere(Zelva::Material& material);

// The sky sphere's vertex count (built on first use): what DrawSkyboxSphere draws.
int GetSkyboxSphereVertexCount();
// Releases both sky buffers; they are made again on next use (device shutdown, tests).
void ReleaseSkyboxBuffers();
