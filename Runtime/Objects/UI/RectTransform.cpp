#include "Runtime/Objects/UI/RectTransform.h"

#include <algorithm>
#include <cmath>

RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Transform(label, mode), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f), m_SizeDelta(100.0f, 100.0f), m_Pivot(0.5f, 0.5f), m_Rect()
{
}

void RectTransform::SetAnchors(const Vector2f& anchorMin, const Vector2f& anchorMax)
{
    m_AnchorMin = anchorMin;
    m_AnchorMax = anchorMax;
    UpdateRectTransform();
}

namespace
{
bool ApproximatelyEqual(float a, float b)
{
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

bool RectTransform::UpdateRectTransformSilently()
{
    Rectf parentRect;
    Transform* father = GetParent();
    if (father != nullptr && father->GetClassID() == GetClassIDStatic())
        parentRect = static_cast<RectTransform*>(father)->m_Rect;

    const float width = (m_AnchorMax.x - m_AnchorMin.x) * parentRect.width + m_SizeDelta.x;
    const float height = (m_AnchorMax.y - m_AnchorMin.y) * parentRect.height + m_SizeDelta.y;
    // The pivot sits at the anchors' point weighted by the pivot, moved by the anchored position.
    const float anchorX = m_AnchorMin.x + (m_AnchorMax.x - m_AnchorMin.x) * m_Pivot.x;
    const float anchorY = m_AnchorMin.y + (m_AnchorMax.y - m_AnchorMin.y) * m_Pivot.y;
    const float localX = parentRect.x + anchorX * parentRect.width + m_AnchoredPosition.x;
    const float localY = parentRect.y + anchorY * parentRect.height + m_AnchoredPosition.y;

    const bool sizeChanged = width != m_Rect.width || height != m_Rect.height;
    m_Rect = Rectf(-m_Pivot.x * width, -m_Pivot.y * height, width, height);
    const Vector3f& local = GetLocalPosition();
    if (local.x != localX || local.y != localY)
        SetLocalPositionWithoutNotification(Vector3f(localX, localY, local.z));
    return sizeChanged;
}

void RectTransform::UpdateChildrenAndNotify()
{
    for (Transform* child : GetChildrenInternal())
        if (child != nullptr && child->GetClassID() == GetClassIDStatic())
            static_cast<RectTransform*>(child)->UpdateRectTransform();
    SendMessage(kOnRectTransformDimensionsChange);
}

void RectTransform::UpdateRectTransform()
{
    if (UpdateRectTransformSilently())
        UpdateChildrenAndNotify();
}

void RectTransform::SaveRectForReparent(Rectf& rect, Vector3f& worldPosition)
{
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        UpdateRectTransformSilently();
    rect = m_Rect;
    worldPosition = GetPosition();
}

void RectTransform::RestoreRectAfterReparent(const Vector3f& savedWorldPosition, const Rectf& savedRect)
{
    UpdateRectTransformSilently();
    m_SizeDelta.x += savedRect.width - m_Rect.width;
    m_SizeDelta.y += savedRect.height - m_Rect.height;
    UpdateRectTransformSilently();

    Transform* father = GetParent();
    const Matrix4x4f worldToLocal =
        father != nullptr ? father->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    const Vector3f delta = worldToLocal.MultiplyVector3(savedWorldPosition - GetPosition());
    m_AnchoredPosition.x += delta.x;
    m_AnchoredPosition.y += delta.y;
    if (UpdateRectTransformSilently())
        UpdateChildrenAndNotify();
}

namespace
{
void SaveRect(Transform& transform, Rectf& rect, Vector3f& worldPosition)
{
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
}
