#pragma once
// The LODGroup component: up to eight levels of detail, each a list of renderers shown from a
// screen-relative height down. An enabled group on an active game object registers a record
// with the scene's LOD manager and marks its renderers' scene nodes with its record index and
// their level bits.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <vector>

class Renderer;
struct LODGroupRecordSource;

struct LODRenderer
{
    PPtr<Renderer> renderer;
    static const char* GetTypeString() { return "LODRenderer"; }
    static bool MightContainPPtr() { return true; }
    static bool IsAnimationChannel() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    std::vector<LODRenderer> renderers;
    static const char* GetTypeString() { return "LOD"; }
    static bool MightContainPPtr() { return true; }
    static bool IsAnimationChannel() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

class LODGroup : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(LODGroup, "LODGroup", Zelva::Component, 205, false, true)
public:
    enum
    {
        kSerializedVersion = 2
    };
    LODGroup(MemLabelId label, ObjectCreationMode mode);
    ~LODGroup() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;

    // -1 unregistered, 0 registered while disabled, else the record index.
    int GetManagerIndex() const { return m_ManagerIndex; }
    bool IsRegistered() const { return m_ManagerIndex != -1; }
    void Register();
    void Unregister();

    const std::vector<LOD>& GetLODs() const { return m_LODs; }
    void SetLODs(const std::vector<LOD>& lods);
    int GetLODCount() const { return int(m_LODs.size()); }
    void SetLocalReferencePoint(const Vector3f& point);
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetSize(float size);
    float GetSize() const { return m_Size; }
    int GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int mode) { m_FadeMode = mode; }
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate) { m_AnimateCrossFading = animate; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);

    // A level outside the group warns; -1 resumes the selection.
    void ForceLOD(int index);
    // The record index and the mask of the levels that list the renderer.
    void GetRendererLODInfo(const Renderer& renderer, int& index, int& mask) const;
    void RemoveRenderer(Renderer& renderer);
    // A moved group moves its record's reference point; a scale change refills the record.
    void OnTransformChanged(int changeMask);
    // Reference point and size from the local bounds of every renderer of every level, in the
    // group's space; without renderers (0, 0, 0) and 1.
    void RecalculateBounds();
    // Class hook: the transform-changed handler.
    static void InitializeClass();
    // Instance IDs of the renderers this group owns.
    const std::vector<int32_t>& GetRegisteredRenderers() const { return m_Registered; }

private:
    void RegisterRenderers();
    void FillRecordSource(LODGroupRecordSource& source) const;

    Vector3f m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Size = 1.0f;
    int m_FadeMode = 0;
    bool m_AnimateCrossFading = false;
    std::vector<LOD> m_LODs;
    bool m_Enabled = true;
    int m_ManagerIndex = -1;
    std::vector<int32_t> m_Registered;
};

void RegisterLODGroupClass();
// The union of every level's renderers' local bounds, in the group's own space (invalid when
// no renderer resolves).
MinMaxAABB CalculateLODGroupLocalBounds(const LODGroup& group);
