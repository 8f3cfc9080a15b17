#pragma once
// The rectangle transform of the UI (class 224): a transform whose local x and y follow from
// anchors in the father's rectangle, an anchored position, a size delta and a pivot. It keeps
// its rectangle, updates its children when its size changes, turns a direct move of its
// local position back into its anchored position, and keeps its rectangle and world
// position across re-parenting. Stored after the transform's fields: "m_AnchorMin",
// "m_AnchorMax", "m_AnchoredPosition" (read from an older "m_Position" as well),
// "m_SizeDelta", "m_Pivot".

#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Objects/Transform/Transform.h"

class RectTransform : public Transform
{
    ZELVA_DECLARE_OBJECT_CLASS(RectTransform, "RectTransform", Transform, 224, false, true)
public:
    RectTransform(MemLabelId label, ObjectCreationMode mode);

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // The transform's reset, then anchors and pivot (0.5, 0.5), anchored position (0, 0) and
    // size delta (100, 100).
    void Reset() override;
    // Sizes the rectangle from the game object's sprite renderer, when it has one: size delta =
    // the sprite's rectangle in pixels over its pixels per unit and, when that size has no
    // zero side, the pivot where the sprite's origin lies in it; a renderer without a sprite
    // gives size delta (1, 1). Applied through the setters.
    void SmartReset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    // The transform's load, then the update; then the scripts re-apply their driven values.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Removing this component alone tells the hierarchy below and including it
    // "OnRectTransformRemoved"; any deactivation then has the scripts re-apply driven values.
    void Deactivate(Zelva::DeactivateOperation operation) override;

    // Asks the scripts to re-apply the values they drive on this transform, through the call
    // the scripting start-up installs (nothing without one).
    void SendReapplyDrivenProperties();
    static void SetReapplyDrivenPropertiesCall(void (*call)(RectTransform& transform));

    // What a game object's sprite renderer holds, for SmartReset.
    struct SpriteSizing
    {
        bool hasSprite = false;
        Vector2f rectSize; // the sprite's rectangle, in pixels
        float pixelsToUnits = 0.0f;
        Vector2f boundsMin; // the lower-left corner of the sprite's bounds, in units
    };
    // False when the game object has no sprite renderer. The sprite renderer's class installs
    // it (this module does not know that class); null uninstalls.
    typedef bool (*SpriteSizingQuery)(const Zelva::GameObject& gameObject, SpriteSizing& sizing);
    static void SetSpriteSizingQuery(SpriteSizingQuery query);

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetAnchors(const Vector2f& anchorMin, const Vector2f& anchorMax);
    // The single setters change nothing (and send no update) when the new value equals the
    // stored one approximately: |a - b| below max(0.000001 * max(|a|, |b|), 0.00008) for both
    // coordinates.
    void SetAnchorMin(const Vector2f& anchorMin);
    void SetAnchorMax(const Vector2f& anchorMax);
    void SetSizeDelta(const Vector2f& sizeDelta);
    void SetPivot(const Vector2f& pivot);
    // The same rule; a new anchored position is stored and runs the update.
    void SetAnchoredPosition(const Vector2f& position);

    // The rectangle in the transform's own space, as last computed.
    const Rectf& GetRect() const { return m_Rect; }

    enum UpdateFlags
    {
        kRectPositionChanged = 1 << 0,
        kRectSizeChanged = 1 << 1
    };
    // Recomputes the rectangle and the local x and y from the father's rectangle (none for a
    // father that is no RectTransform). A moved local position goes out as a transform change
    // (mask 0x41, which the rect transform's own handler ignores); answers the UpdateFlags.
    int UpdateRectTransformSilently();
    // Every child RectTransform whose rectangle changed: its own children first, then its game
    // object hears "OnRectTransformDimensionsChange".
    void UpdateChildrenRecursively();
    // The silent update; when the rectangle changed the children update and the game object
    // hears "OnRectTransformDimensionsChange".
    void UpdateRectTransform();
    // The transform-changed handler: a new father updates the rectangle; a direct move of the
    // local position (not the update's own, nor a load or sibling change) moves the anchored
    // position by the same amount.
    void OnTransformChanged(int mask);

    // The current rectangle (recomputed first when it is all zero) and the world position.
    void SaveRectForReparent(Rectf& rect, Vector3f& worldPosition);
    // Keeps the saved size and world position under the new father.
    void RestoreRectAfterReparent(const Vector3f& savedWorldPosition, const Rectf& savedRect);

    // Installs the re-parenting operations that Transform::SetParent calls.
    static void InitializeClass();

private:
    // The rectangle of the anchors and size delta in the father's space (before the pivot).
    Rectf ComputeRectInParentSpace() const;

    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    Rectf m_Rect;
};
