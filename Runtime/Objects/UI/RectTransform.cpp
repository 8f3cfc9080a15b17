/*
 * Derives a rectangle and the local x and y from five layout values and the father's rectangle,
 * and keeps both directions in step. A setter stores its value and runs UpdateRectTransform, which
 * recomputes this transform, then its children when the rectangle changed, and sends the message
 * last. In the other direction, OnTransformChanged turns a direct move into a new anchored
 * position, and a flag in the mask keeps the update's own moves out of that path. m_Rect is the
 * shared state: children compute from their father's, so a father must be updated before them.
 */
#include "Runtime/Objects/UI/RectTransform.h"

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cmath>

RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Transform(label, mode), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f), m_SizeDelta(100.0f, 100.0f), m_Pivot(0.5f, 0.5f), m_Rect()
{
    // A rect transform hears its own transform changes whatever components it carries.
    SetHasTransformChangedHandlerInternal(true);
}

template <class TransferFunction> void RectTransform::Transfer(TransferFunction& transfer)
{
    // The base fields go first and the order of these calls is the stored order; the names are the
    // keys that the conversion in InitializeClass refers to.
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(RectTransform)

void RectTransform::Reset()
{
    Super::Reset();
    // Assigned directly and not through the setters, so these lines start no update and send no
    // message.
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

namespace
{
void (*gReapplyDrivenPropertiesCall)(RectTransform& transform) = nullptr;
RectTransform::SpriteSizingQuery gSpriteSizingQuery = nullptr;
} // namespace

void RectTransform::SetSpriteSizingQuery(SpriteSizingQuery query)
{
    gSpriteSizingQuery = query;
}

void RectTransform::SmartReset()
{
    Super::SmartReset();
    const Zelva::GameObject* go = GetGameObjectPtr();
    SpriteSizing sizing;
    // The order of the tests matters: the game object is dereferenced only once it and the query
    // are known to exist, and sizing is read only after the query succeeded.
    if (go == nullptr || gSpriteSizingQuery == nullptr || !gSpriteSizingQuery(*go, sizing))
        return;
    if (!sizing.hasSprite)
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    // A sprite without pixels per unit has no size in units; the reset's size is kept rather
    // than made infinite.
    if (!(sizing.pixelsToUnits > 0.0f))
        return;
    // Only a positive ratio gets here, as NaN fails the test above too. A 200 by 100 pixel sprite
    // at 100 pixels per unit gives (2, 1); with bounds starting at (-1, -0.5) the pivot becomes
    // (0.5, 0.5).
    const Vector2f size(sizing.rectSize.x / sizing.pixelsToUnits, sizing.rectSize.y / sizing.pixelsToUnits);
    SetSizeDelta(size);
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f(-sizing.boundsMin.x / size.x, -sizing.boundsMin.y / size.y));
}

void RectTransform::SetReapplyDrivenPropertiesCall(void (*call)(RectTransform& transform))
{
    gReapplyDrivenPropertiesCall = call;
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (gReapplyDrivenPropertiesCall != nullptr)
        gReapplyDrivenPropertiesCall(*this);
}

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The rectangle is brought up to date before the scripts are called, so they start from the
    // loaded layout.
    UpdateRectTransform();
    SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(Zelva::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    if (operation == Zelva::kDestroyComponentDeactivate)
    {
        MessageData data;
        BroadcastMessageAny(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    // Set again after the base class has handled the new mask, so the flag ends up true whatever
    // the mask holds.
    SetHasTransformChangedHandlerInternal(true);
}

void RectTransform::SetAnchors(const Vector2f& anchorMin, const Vector2f& anchorMax)
{
    // Both anchors are stored before the one update, so no rectangle is computed from a new
    // minimum and an old maximum. There is no equality test here.
    m_AnchorMin = anchorMin;
    m_AnchorMax = anchorMax;
    UpdateRectTransform();
}

namespace
{
bool ApproximatelyEqual(float a, float b)
{
    // The fixed tolerance rules up to a magnitude of 80, the relative one beyond: 0.5 and 0.50005
    // count as equal, while at 1000 the limit is 0.001. A NaN never compares equal.
    const float largest = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) < std::max(0.000001f * largest, 0.00008f);
}

bool ApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return ApproximatelyEqual(a.x, b.x) && ApproximatelyEqual(a.y, b.y);
}
} // namespace

void RectTransform::SetAnchorMin(const Vector2f& anchorMin)
{
    // A skipped value is not stored, so later calls are still compared with the old one and small
    // steps cannot drift past the tolerance unnoticed.
    if (ApproximatelyEqual(m_AnchorMin, anchorMin))
        return;
    m_AnchorMin = anchorMin;
    UpdateRectTransform();
}

void RectTransform::SetAnchorMax(const Vector2f& anchorMax)
{
    if (ApproximatelyEqual(m_AnchorMax, anchorMax))
        return;
    m_AnchorMax = anchorMax;
    UpdateRectTransform();
}

void RectTransform::SetSizeDelta(const Vector2f& sizeDelta)
{
    if (ApproximatelyEqual(m_SizeDelta, sizeDelta))
        return;
    m_SizeDelta = sizeDelta;
    UpdateRectTransform();
}

void RectTransform::SetPivot(const Vector2f& pivot)
{
    if (ApproximatelyEqual(m_Pivot, pivot))
        return;
    m_Pivot = pivot;
    UpdateRectTransform();
}

void RectTransform::SetAnchoredPosition(const Vector2f& position)
{
    if (ApproximatelyEqual(m_AnchoredPosition, position))
        return;
    m_AnchoredPosition = position;
    UpdateRectTransform();
}

Rectf RectTransform::ComputeRectInParentSpace() const
{
    Rectf parentRect;
    Transform* father = GetParent();
    // The class must match exactly for the cast; under another father, or none, the anchors act on
    // a default rectangle.
    if (father != nullptr && father->GetClassID() == GetClassIDStatic())
        parentRect = static_cast<RectTransform*>(father)->m_Rect;
    // Father x -400 and width 800 with anchors 0.25 and 0.75 give -200 and 200. With size delta
    // 100, pivot 0.5 and anchored x 10, the result is x = 10 - 200 - 50 = -240 and width 400 + 100
    // = 500.
    const float minX = parentRect.x + m_AnchorMin.x * parentRect.width;
    const float maxX = parentRect.x + m_AnchorMax.x * parentRect.width;
    const float minY = parentRect.y + m_AnchorMin.y * parentRect.height;
    const float maxY = parentRect.y + m_AnchorMax.y * parentRect.height;
    return Rectf(m_AnchoredPosition.x + minX - m_Pivot.x * m_SizeDelta.x,
                 m_AnchoredPosition.y + minY - m_Pivot.y * m_SizeDelta.y, maxX - minX + m_SizeDelta.x,
                 maxY - minY + m_SizeDelta.y);
}

int RectTransform::UpdateRectTransformSilently()
{
    const Rectf rect = ComputeRectInParentSpace();
    // The pivot point in the father's space is the local position: -240 + 0.5 * 500 = 10 in that
    // example.
    const float positionX = rect.x + m_Pivot.x * rect.width;
    const float positionY = rect.y + m_Pivot.y * rect.height;
    int flags = 0;
    const Vector3f local = GetLocalPosition();
    if (local.x != positionX || local.y != positionY)
    {
        SetLocalPositionWithoutNotification(Vector3f(positionX, positionY, local.z));
        SetChangedFlag(true);
        // The loaded flag makes OnTransformChanged ignore this move; without it the update would
        // be taken for a direct move. Handlers run before m_Rect is stored below.
        SendTransformChanged(kPositionChanged | kLoadedTransformChange);
        flags |= kRectPositionChanged;
    }
    // Stored relative to the pivot, so x is -250 in the example. A pivot change alone therefore
    // also raises kRectSizeChanged, though width and height stay the same.
    const Rectf cached(rect.x - positionX, rect.y - positionY, rect.width, rect.height);
    if (!(cached == m_Rect))
    {
        m_Rect = cached;
        flags |= kRectSizeChanged;
    }
    return flags;
}

void RectTransform::UpdateChildrenRecursively()
{
    for (Transform* child : GetChildrenInternal())
    {
        // A child of another class ends the descent, so rect transforms below it are not visited.
        if (child == nullptr || child->GetClassID() != GetClassIDStatic())
            continue;
        RectTransform* rect = static_cast<RectTransform*>(child);
        // Descendants depend on this child's m_Rect only, so an unchanged rectangle means nothing
        // below it needs work.
        if ((rect->UpdateRectTransformSilently() & kRectSizeChanged) == 0)
            continue;
        rect->UpdateChildrenRecursively();
        rect->SendMessage(kOnRectTransformDimensionsChange);
    }
}

void RectTransform::UpdateRectTransform()
{
    if ((UpdateRectTransformSilently() & kRectSizeChanged) == 0)
        return;
    UpdateChildrenRecursively();
    SendMessage(kOnRectTransformDimensionsChange);
}

void RectTransform::OnTransformChanged(int mask)
{
    // Tested first, so a change of father recomputes from the anchors even if the mask also
    // reports a move.
    if ((mask & kParentChanged) != 0)
    {
        UpdateRectTransform();
        return;
    }
    if ((mask & kPositionChanged) == 0 || (mask & (kLoadedTransformChange | kSiblingOrderChanged)) != 0)
        return;
    const Rectf rect = ComputeRectInParentSpace();
    const Vector3f& local = GetLocalPosition();
    // Adds the gap between the actual position and the one the layout gives: anchored x 10, placed
    // at 10 and moved to 35, becomes 35. The update that follows then computes the position
    // already held.
    SetAnchoredPosition(Vector2f(m_AnchoredPosition.x + local.x - (rect.x + m_Pivot.x * rect.width),
                                 m_AnchoredPosition.y + local.y - (rect.y + m_Pivot.y * rect.height)));
}

void RectTransform::SaveRectForReparent(Rectf& rect, Vector3f& worldPosition)
{
    // An all-zero rectangle is the constructed state, so it may never have been computed.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        UpdateRectTransformSilently();
    rect = m_Rect;
    worldPosition = GetPosition();
}

void RectTransform::RestoreRectAfterReparent(const Vector3f& savedWorldPosition, const Rectf& savedRect)
{
    UpdateRectTransformSilently();
    // Stretched anchors change the width with the father: saved 800 and now 1000 takes 200 off the
    // size delta, which restores 800.
    m_SizeDelta.x += savedRect.width - m_Rect.width;
    m_SizeDelta.y += savedRect.height - m_Rect.height;
    // The new size can shift the pivot point, so the position is recomputed before it is compared
    // with the saved one.
    UpdateRectTransformSilently();

    Transform* father = GetParent();
    const Matrix4x4f worldToLocal =
        father != nullptr ? father->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // Converted as a vector, so the father's translation drops out of the difference and only
    // rotation and scale act on it.
    const Vector3f delta = worldToLocal.MultiplyVector3(savedWorldPosition - GetPosition());
    m_AnchoredPosition.x += delta.x;
    m_AnchoredPosition.y += delta.y;
    UpdateRectTransform();
}

namespace
{
void SaveRect(Transform& transform, Rectf& rect, Vector3f& worldPosition)
{
    // The cast is unchecked: these two hooks may only be called with a RectTransform.
    static_cast<RectTransform&>(transform).SaveRectForReparent(rect, worldPosition);
}

void RestoreRect(Transform& transform, const Vector3f& savedWorldPosition, const Rectf& savedRect)
{
    static_cast<RectTransform&>(transform).RestoreRectAfterReparent(savedWorldPosition, savedRect);
}

void RegisterRectTransformClass()
{
    RectTransform::RegisterClass();
}

void RectTransformChangedHandler(void* receiver, int, MessageData& data)
{
    static_cast<RectTransform*>(receiver)->OnTransformChanged(data.GetInt());
}

// The constructor of the static instance below registers the class during static initialization,
// before main runs.
struct RectTransformClassHooks
{
    RectTransformClassHooks()
    {
        RegisterInitializeClassCallback(RectTransform::GetClassIDStatic(), &RegisterRectTransformClass,
                                        &RectTransform::InitializeClass, nullptr, nullptr);
    }
} s_RectTransformClassHooks;
} // namespace

void RectTransform::InitializeClass()
{
    SetRectTransformReparentFunctions(&SaveRect, &RestoreRect);
    // Lets data stored under the older name load into the anchored position.
    RegisterAllowNameConversion(RectTransform::GetClassStringStatic(), "m_Position", "m_AnchoredPosition");
    Zelva::GameObject::RegisterMessageHandler(RectTransform::GetClassIDStatic(), kTransformChanged,
                                              &RectTransformChangedHandler, kMessageParamInt);
}
