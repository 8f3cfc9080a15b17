#pragma once
// The projector: draws its material once more onto every visible renderer inside a frustum
// along its game object's z axis, as a render-queue callback at its material's queue, after
// handing the shaders the matrices into the projector's texture space, distance and clip range.

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"

class BaseRenderer;
namespace Zelva
{
class Material;
}

// The matrices and material of one projector for one camera render.
struct ProjectorRenderData
{
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f viewProjectionMatrix;
    Zelva::Material* material = nullptr;
    int subShaderIndex = 0;
    int passCount = 0;
};

class Projector : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Projector, "Projector", Behaviour, 119, false, false)
public:
    enum
    {
        kSerializedVersion = 2
    };

    Projector(MemLabelId label, ObjectCreationMode mode);
    ~Projector() override;
    // Leaves the render manager's render-queue hooks on the main thread as the projector goes.
    void MainThreadCleanup() override;

    void Reset() override;
    void CheckConsistency() override;
    // Loaded clip planes and angles are clamped as CheckConsistency does before the projector
    // is awoken: the player's load runs no consistency pass, and a near plane of 0 would
    // give a degenerate projection.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    // The render-queue callback's operation.
    void RenderAtQueue(const CullResults& cullResults, ShaderLab::ShaderPassContext& context);
    // The projector data from the transform's world-to-local matrix without scale.
    void ComputeRenderData(const Matrix4x4f& worldToLocal, ProjectorRenderData& data) const;
    // The queue the callback is registered at (2501 for no material or queue 2000).
    int GetCallbackQueue();
    RenderQueueHook& GetCallback() { return m_Callback; }

    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    BitField m_IgnoreLayers;
    PPtr<Zelva::Material> m_Material;

private:
    class Callback : public RenderQueueHook
    {
    public:
        explicit Callback(Projector& owner) : m_Owner(owner) {}
        void RenderRenderable(const CullResults& cullResults, ShaderLab::ShaderPassContext& context) override
        {
            m_Owner.RenderAtQueue(cullResults, context);
        }

    private:
        Projector& m_Owner;
    };

    void DrawReceiver(BaseRenderer& renderer, const ProjectorRenderData& data,
                      ShaderLab::ShaderPassContext& context);

    Callback m_Callback;
};

void RegisterProjectorClass();
