#pragma once
// The scene components that go with the baked occlusion data: occlusion areas (view volumes
// for the bake; at run time they only carry their box) and occlusion portals (doors of the
// baked data that open and close at run time).

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

class OcclusionArea : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(OcclusionArea, "OcclusionArea", Zelva::Component, 192, false, false)
public:
    enum
    {
        kSerializedVersion = 2
    };
    OcclusionArea(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    bool m_IsViewVolume = true;
};

class OcclusionPortal : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(OcclusionPortal, "OcclusionPortal", Zelva::Component, 41, false, false)
public:
    enum
    {
        kSerializedVersion = 1
    };
    OcclusionPortal(MemLabelId label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Stores the state; a portal of the baked data passes its effective state on.
    void SetOpen(bool open);
    bool GetOpen() const { return m_Open; }
    // m_Open while the game object is active; open when it is missing or inactive.
    bool GetEffectiveOpen() const;
    void SetPortalIndex(int index) { m_PortalIndex = index; }
    int GetPortalIndex() const { return m_PortalIndex; }

    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);

private:
    void PassOpenState(bool open) const;

    int m_PortalIndex = -1;
    bool m_Open = true;
};

void RegisterOcclusionComponentClasses();
