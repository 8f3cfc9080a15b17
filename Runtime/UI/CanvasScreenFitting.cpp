/*
 * Sizes, scales and places screen-space root canvases, and offers pixel snapping and hit testing
 * for UI rectangles. Fitting takes the size from the screen or the camera's viewport, writes it to
 * the RectTransform and gathers what changed in one mask, so a single notification at the end can
 * carry it. Placement in front of the camera is shared by the full fit and the lighter follow
 * step. Snapping maps a point into canvas space, rounds it there and maps it back, with the same
 * preparation for points and rectangles. The hit test uses the rectangle's world corners, either
 * directly in x and y or through a camera ray.
 */
#include "Runtime/UI/CanvasScreenFitting.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <algorithm>
#include <cmath>

namespace
{
const double kPi = 3.14159265358979323846;

// The cast relies on the lookup by exact type. Null without a game object, so callers test the
// result before use.
RectTransform* RectTransformOf(const Zelva::Component& component)
{
    Zelva::GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    return static_cast<RectTransform*>(
        go->QueryComponentExactTypeImplementation(RectTransform::GetClassIDStatic()));
}

Camera* CanvasCamera(const Canvas& canvas)
{
    return PPtr<Camera>::FromInstanceID(canvas.GetCamera().GetInstanceID());
}

Transform* TransformOfComponent(const Zelva::Component& component)
{
    Zelva::GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// Projective point mapping: divided by w when |w| > 1e-7, else the origin.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) > 1e-7f)
        return Vector3f(x / w, y / w, z / w);
    return Vector3f(0.0f, 0.0f, 0.0f);
}

// Whether pixel adjustment applies; fills the matrices, the canvas rect origin and scale.
bool PrepareSnap(const Transform& element, const Canvas& canvas, Matrix4x4f& toCanvas, Matrix4x4f& fromCanvas,
                 Vector2f& origin, float& scale)
{
    // A world-space canvas has no fixed relation to screen pixels, so there is no grid to snap to.
    if (canvas.GetEffectiveRenderMode() == kCanvasWorldSpace)
        return false;
    scale = canvas.GetRootCanvas().GetScaleFactor();
    RectTransform* canvasRect = RectTransformOf(canvas);
    // A scale of 0 has to stop here: SnapPoint and AccumulateSnapOffset both divide by it.
    if (scale == 0.0f || canvasRect == nullptr)
        return false;
    const Matrix4x4f worldToCanvas = canvasRect->GetWorldToLocalMatrix();
    const Matrix4x4f elementToWorld = element.GetLocalToWorldMatrix();
    MultiplyMatrices4x4(&worldToCanvas, &elementToWorld, &toCanvas);
    // The inverse brings the snapped point back into the element's own space, so callers get
    // coordinates in the space they passed in.
    Matrix4x4f::Invert_Full(toCanvas, fromCanvas);
    origin = Vector2f(canvasRect->GetRect().x, canvasRect->GetRect().y);
    return true;
}

// Adding 0.5 before floor rounds to the nearest whole number, halves upwards, counted from the
// canvas rect's corner. With scale 1 and origin.x -400.5, a canvas x of 10.2 becomes floor(10.2 +
// 400.5 + 0.5) = 411, then 411 - 400.5 = 10.5. z is left alone, so the way back starts from the
// same depth.
Vector3f SnapPoint(const Vector3f& p, const Matrix4x4f& toCanvas, const Matrix4x4f& fromCanvas,
                   const Vector2f& origin, float scale)
{
    Vector3f q = ProjectPoint(toCanvas, p);
    q.x = (std::floor(q.x * scale - origin.x + 0.5f) + origin.x) * (1.0f / scale);
    q.y = (std::floor(q.y * scale - origin.y + 0.5f) + origin.y) * (1.0f / scale);
    return ProjectPoint(fromCanvas, q);
}

// Distance from p to the segment ab; between the ends it is the cross product over the
// length, so a point exactly on an axis-aligned edge gives exactly 0.
float SegmentDistance(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float apx = p.x - a.x;
    const float apy = p.y - a.y;
    const float lengthSq = abx * abx + aby * aby;
    const float along = apx * abx + apy * aby;
    // Before a, or for a segment of length 0, the nearest point is a itself. This also keeps a
    // zero length away from the division below.
    if (lengthSq <= 0.0f || along <= 0.0f)
        return std::sqrt(apx * apx + apy * apy);
    if (along >= lengthSq)
    {
        const float bpx = p.x - b.x;
        const float bpy = p.y - b.y;
        return std::sqrt(bpx * bpx + bpy * bpy);
    }
    // For p (3, 4) and the segment (0, 0)-(10, 0) the cross product is 40 and the length 10, so
    // the distance is 4.
    return std::fabs(abx * apy - aby * apx) / std::sqrt(lengthSq);
}
} // namespace

// --- Canvas fitting ---

void Canvas::FitToScreen(bool placeCamera)
{
    const bool fits =
        (m_RenderMode == kCanvasScreenSpaceOverlay || m_RenderMode == kCanvasScreenSpaceCamera) &&
        m_ParentCanvas == nullptr;
    RectTransform* rect = fits ? RectTransformOf(*this) : nullptr;
    if (rect != nullptr)
    {
        // With both anchors in one point the size delta is the size itself, and the centred pivot
        // makes the position below the middle of the canvas.
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        // The canvas's own mode decides whether it is fitted at all, the effective mode decides
        // how.
        const int mode = GetEffectiveRenderMode();
        float w = 0.0f;
        float h = 0.0f;
        float scale = m_ScaleFactor;
        if (mode == kCanvasScreenSpaceCamera)
        {
            const Camera* camera = CanvasCamera(*this);
            const Rectf pixels = camera->GetScreenViewportRect();
            w = pixels.width;
            h = pixels.height;
            float unit = 1.0f;
            // A viewport of height 0 keeps the unit at 1 instead of dividing by zero.
            if (std::fabs(h) > 0.0f)
            {
                // World height visible at the plane distance. A field of view of 60 degrees and a
                // distance of 100 give tan(30 degrees) * 200 = 115.47; over 1080 pixels that is
                // about 0.107 world units per pixel, which the canvas is scaled by.
                const float worldHeight =
                    camera->GetOrthographic()
                        ? camera->GetOrthographicSize() * 2.0f
                        : float(std::tan(camera->GetFov() * 0.5f / 360.0f * 2.0f * kPi)) *
                              (m_PlaneDistance * 2.0f);
                unit = worldHeight / h;
            }
            scale = m_ScaleFactor * unit;
        }
        else if (ScreenManager* screen = GetScreenManagerPtr())
        {
            w = float(screen->GetWidth());
            h = float(screen->GetHeight());
        }
        int mask = 0;
        // The size shrinks by the factor that the scale grows by, so the covered area stays the
        // same: 1920x1080 with a factor of 2 becomes 960x540 units at an overlay scale of 2.
        const Vector2f size(w / m_ScaleFactor, h / m_ScaleFactor);
        if (!(size.x == rect->GetSizeDelta().x && size.y == rect->GetSizeDelta().y))
            rect->SetSizeDelta(size);
        const Vector3f& localScale = rect->GetLocalScale();
        if (localScale.x != scale || localScale.y != scale || localScale.z != scale)
        {
            // The quiet setter leaves it to this function to report the change through the mask;
            // the transform type depends on the scale and is renewed right away.
            rect->SetLocalScaleWithoutNotification(Vector3f(scale, scale, scale));
            rect->RecalculateTransformType();
            mask |= kScaleChanged;
        }
        if (mode == kCanvasScreenSpaceOverlay)
        {
            // Half the screen size puts the lower left corner at the origin, so world x and y of
            // an overlay canvas are pixels, as GetOverlayProjection expects.
            rect->SetAnchoredPosition(Vector2f(w * 0.5f, h * 0.5f));
            const Quaternionf rotation = rect->GetRotation();
            if (!(rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 1.0f))
            {
                rect->SetRotationWithoutNotification(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
                mask |= kRotationChanged;
            }
        }
        else if (placeCamera)
            PlaceInFrontOfCamera(mask);
        // The RectTransform places itself for a new anchored position or size without telling
        // anybody (its change waits in the pending bits): the notification carries it too.
        if (mask != 0 || rect->GetPendingChangeMaskInternal() != 0)
            rect->SendTransformChanged(mask);
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->FitToScreen(true);
}

// Puts the canvas at the plane distance along the camera's local z axis and turns it like the
// camera. It sends no notification itself: it adds bits to changeMask, and the caller has to send
// them. A camera at (0, 1, -10) without rotation and a distance of 100 give (0, 1, 90).
void Canvas::PlaceInFrontOfCamera(int& changeMask)
{
    if (m_ParentCanvas != nullptr || GetEffectiveRenderMode() != kCanvasScreenSpaceCamera)
        return;
    RectTransform* rect = RectTransformOf(*this);
    const Camera* camera = CanvasCamera(*this);
    Transform* cameraTransform = camera != nullptr ? TransformOfComponent(*camera) : nullptr;
    // If the camera hung below the canvas, moving the canvas would carry the camera along, and
    // each call would push both further away.
    if (rect == nullptr || cameraTransform == nullptr || IsChildOrSameTransform(*cameraTransform, *rect))
        return;
    const Quaternionf cameraRotation = cameraTransform->GetRotation();
    const Vector3f position = cameraTransform->GetPosition() +
                              RotateVectorByQuat(cameraRotation, Vector3f(0.0f, 0.0f, m_PlaneDistance));
    const Vector3f current = rect->GetPosition();
    // Exact comparison: while the camera stands still no bit is set, and nobody is notified.
    if (position.x != current.x || position.y != current.y || position.z != current.z)
    {
        rect->SetPositionWithoutNotification(position);
        changeMask |= kPositionChanged;
    }
    const Quaternionf rotation = rect->GetRotation();
    if (rotation.x != cameraRotation.x || rotation.y != cameraRotation.y || rotation.z != cameraRotation.z ||
        rotation.w != cameraRotation.w)
    {
        rect->SetRotationWithoutNotification(cameraRotation);
        changeMask |= kRotationChanged;
    }
}

// Repeats just the placement, without touching size or scale, and sends the notification that
// FitToScreen would otherwise send.
void Canvas::FollowCamera()
{
    int mask = 0;
    PlaceInFrontOfCamera(mask);
    if (mask != 0)
        if (RectTransform* rect = RectTransformOf(*this))
            rect->SendTransformChanged(mask);
}

// --- Utilities ---

Vector3f AccumulateSnapOffset(const Transform& element, const Transform* stop, float scale)
{
    Vector3f offset(0.0f, 0.0f, 0.0f);
    for (const Transform* t = element.GetParent(); t != nullptr && t != stop; t = t->GetParent())
    {
        const Vector3f& local = t->GetLocalPosition();
        offset.x += std::floor(local.x * scale + 0.4999f) - local.x * scale;
        offset.y += std::floor(local.y * scale + 0.4999f) - local.y * scale;
    }
    return offset * (1.0f / scale);
}

// The ancestors' offset is added before snapping, so the point is rounded as if its parents
// already stood on whole pixels.
Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, const Canvas* canvas)
{
    if (canvas == nullptr || element == nullptr)
        return point;
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    Vector2f origin;
    float scale = 0.0f;
    if (!PrepareSnap(*element, *canvas, toCanvas, fromCanvas, origin, scale))
        return point;
    const Vector3f o = AccumulateSnapOffset(*element, TransformOfComponent(*canvas), scale);
    const Vector3f result =
        SnapPoint(Vector3f(point.x + o.x, point.y + o.y, o.z), toCanvas, fromCanvas, origin, scale);
    return Vector2f(result.x, result.y);
}

// Snaps edges, not the size: the width is the distance between two rounded edges. For an element
// directly under the canvas, aligned with it, with scale 1 and origin 0, x 0.3 and width 10.4 give
// edges at 0 and 11, so the width becomes 11.
Rectf PixelAdjustRect(const RectTransform* element, const Canvas* canvas)
{
    if (element == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf r = element->GetRect();
    if (canvas == nullptr)
        return r;
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    Vector2f origin;
    float scale = 0.0f;
    if (!PrepareSnap(*element, *canvas, toCanvas, fromCanvas, origin, scale))
        return r;
    const Vector3f o = AccumulateSnapOffset(*element, TransformOfComponent(*canvas), scale);
    auto snap = [&](float x, float y)
    { return SnapPoint(Vector3f(x + o.x, y + o.y, o.z), toCanvas, fromCanvas, origin, scale); };
    // From each midpoint one coordinate is used, the one across its edge.
    const Vector3f left = snap(r.x, r.y + r.height * 0.5f);
    const Vector3f bottom = snap(r.x + r.width * 0.5f, r.y);
    const Vector3f right = snap(r.x + r.width, r.y + r.height * 0.5f);
    const Vector3f top = snap(r.x + r.width * 0.5f, r.y + r.height);
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

bool RectangleContainsScreenPoint(const Vector2f& point, const RectTransform& rect, const Camera* camera)
{
    const Rectf r = rect.GetRect();
    // The corners run around the outline, so neighbours in the array share an edge; the triangles
    // and both loops below depend on that.
    const Vector3f corners[4] = {rect.TransformPoint(Vector3f(r.x, r.y, 0.0f)),
                                 rect.TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f)),
                                 rect.TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f)),
                                 rect.TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f))};
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(point);
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
               IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    bool inside = false;
    // Even-odd test: each edge crossed to the right of the point flips the result. j trails i by
    // one and starts at 3, which includes the closing edge.
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[j];
        // True only if the ends lie on different sides of the point's height, so b.y - a.y cannot
        // be 0 in the division.
        if ((a.y > point.y) != (b.y > point.y))
        {
            const float crossX = a.x + (point.y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (point.x < crossX)
                inside = !inside;
        }
    }
    if (inside)
        return true;
    // The crossing test leaves out some edges. For (0, 0)-(10, 10) and the point (10, 5), neither
    // 10 < 0 nor 10 < 10 holds, so it says outside; the distance of exactly 0 to the right edge
    // makes it a hit.
    float nearest =
        SegmentDistance(point, Vector2f(corners[3].x, corners[3].y), Vector2f(corners[0].x, corners[0].y));
    for (int i = 0; i < 3; ++i)
        nearest = std::min(nearest, SegmentDistance(point, Vector2f(corners[i].x, corners[i].y),
                                                    Vector2f(corners[i + 1].x, corners[i + 1].y)));
    return nearest == 0.0f;
}
