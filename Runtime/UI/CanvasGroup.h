#pragma once
// The canvas group (class 225): fades and gates a whole subtree of UI elements. Its alpha
// multiplies into every canvas renderer below it (CalculateGroupAlpha); a group that ignores
// parent groups cuts off the alphas above it. The interactable and blocks-raycasts flags are
// only stored, for the scripts' event handling. Every change tells the subtree with
// "OnCanvasGroupChanged". Main thread only.

#include "Runtime/Objects/BaseClasses/Behaviour.h"

class Transform;

class CanvasGroup : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(CanvasGroup, "CanvasGroup", Behaviour, 225, false, true)
public:
    CanvasGroup(MemLabelId label, ObjectCreationMode mode);

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // Behaviour's fields, "m_Alpha", "m_Interactable", "m_BlocksRaycasts",
    // "m_IgnoreParentGroups", then alignment to 4 bytes.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Registers the parent-changed handler for class 225.
    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Clamps a stored alpha to [0, 1].
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    float GetAlpha() const { return m_Alpha; }
    // An exactly equal value changes nothing; otherwise the value is clamped to [0, 1],
    // stored and the subtree told (the comparison comes before the clamp).
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value);

    // Broadcasts "OnCanvasGroupChanged" to the subtree when the game object is active.
    void Notify();

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

// The product of the alphas of the enabled groups from `from` up to (not including) `stop`,
// times `inherited`; a group that ignores parent groups ends the walk and drops `inherited`.
float CalculateGroupAlpha(const Transform* from, const Transform* stop, float inherited);

// Puts the canvas group's class callbacks into the class registry.
void RegisterCanvasGroupClass();
