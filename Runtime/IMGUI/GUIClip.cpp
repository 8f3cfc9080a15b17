/*
 * Keeps a stack of nested GUI groups and converts between screen coordinates and those of the
 * innermost group. BeginOnGUI stores the event's absolute mouse position and pushes a root entry,
 * Push cuts a new rectangle against its parent, and EndOnGUI gives the event its absolute values
 * back. Push, Pop and SetMatrix lead to Apply, which refreshes the event and, on repaint, hands
 * the top entry to LoadDevice. The free functions at the end hold one process-wide clip rectangle
 * and its matrix, which the draw queue reads too.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const float kOnePixelGutter = 0.0625f; // one texel of the 16-texel clip texture
const float kClipTextureSpan = 0.875f; // the fourteen inner texels

Rectf g_ClipTextureRect(0.0f, 0.0f, 1.0f, 1.0f);
Matrix4x4f g_ClipTextureMatrix = CalculateGUIClipTextureMatrix(g_ClipTextureRect);

GUIClipEntry RootEntry()
{
    GUIClipEntry root;
    root.physicalRect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    root.screenRect = root.physicalRect;
    // Cancels the rectangle's -10000 origin, so coordinates given to the first Push are screen
    // coordinates: 10 + (-10000) + 10000 = 10.
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    root.globalScrollOffset = Vector2f(0.0f, 0.0f);
    root.renderOffset = Vector2f(0.0f, 0.0f);
    return root;
}
} // namespace

GUIClipState::GUIClipState()
    : m_AbsoluteMousePosition(0.0f, 0.0f), m_AbsoluteLastMousePosition(0.0f, 0.0f), m_MouseInside(false),
      m_PixelsPerPoint(nullptr)
{
}

Vector2f GUIClipState::TransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    // A w near zero, or NaN, fails this test and gives zeros instead of an unusable quotient.
    if (std::fabs(static_cast<double>(w)) > 1.0e-7)
        return Vector2f(x / w, y / w);
    return Vector2f(0.0f, 0.0f);
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = Vector2f(event.mousePosition[0], event.mousePosition[1]);
    m_AbsoluteLastMousePosition =
        Vector2f(event.mousePosition[0] - event.delta[0], event.mousePosition[1] - event.delta[1]);
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    // Drops entries a previous pass may have left. The matrices are reset before this because
    // Apply converts the mouse through the inverse.
    m_Stack.clear();
    m_Stack.push_back(RootEntry());
    Apply(event);
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // Pop refuses to remove the root, so an empty stack here comes from elsewhere, such as
    // EndThroughException. With surplus entries the event is still restored, and the next
    // BeginOnGUI clears what remains.
    if (m_Stack.size() != 1 && event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
    {
        if (m_Stack.size() > 1)
        {
            ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are "
                        "balanced)");
        }
        else
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are "
                        "balanced)");
            return;
        }
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
    event.mousePosition[0] = m_AbsoluteMousePosition.x;
    event.mousePosition[1] = m_AbsoluteMousePosition.y;
    event.delta[0] = m_AbsoluteMousePosition.x - m_AbsoluteLastMousePosition.x;
    event.delta[1] = m_AbsoluteMousePosition.y - m_AbsoluteLastMousePosition.y;
}

// Until the next BeginOnGUI, Push and Pop only log an error and Reapply does nothing.
void GUIClipState::EndThroughException()
{
    m_Stack.clear();
}

void GUIClipState::Push(InputEvent& event, const Rectf& s, float scrollX, float scrollY, const Vector2f& g,
                        bool resetOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = m_Stack.back(); // the push below may move the storage
    float left = s.x + parent.physicalRect.x + parent.scrollOffset.x;
    float right = (s.x + s.width) + parent.physicalRect.x + parent.scrollOffset.x;
    float top = s.y + parent.physicalRect.y + parent.scrollOffset.y;
    float bottom = (s.y + s.height) + parent.physicalRect.y + parent.scrollOffset.y;
    // When the parent cuts the left or top edge, the cut length goes into the scroll, so the
    // content keeps its place on screen. With an unscrolled parent at x 10 and scrollX 0, s.x = -5
    // gives left = 5; left becomes 10 and scrollX -5, and screen x 10 then reads as 10 + 5 - 10 =
    // 5 in the group.
    if (parent.physicalRect.x > left)
    {
        scrollX += left - parent.physicalRect.x;
        left = parent.physicalRect.x;
    }
    if (parent.physicalRect.y > top)
    {
        scrollY += top - parent.physicalRect.y;
        top = parent.physicalRect.y;
    }
    right = std::min(right, parent.physicalRect.x + parent.physicalRect.width);
    bottom = std::min(bottom, parent.physicalRect.y + parent.physicalRect.height);
    // A group wholly outside its parent collapses to zero size instead of a negative one, and no
    // mouse position then counts as inside it.
    if (right <= left)
        right = left;
    if (bottom <= top)
        bottom = top;

    GUIClipEntry entry;
    entry.physicalRect = Rectf(left, top, right - left, bottom - top);
    entry.screenRect = s;
    entry.scrollOffset = Vector2f(scrollX, scrollY);
    entry.globalScrollOffset =
        Vector2f(parent.globalScrollOffset.x + scrollX, parent.globalScrollOffset.y + scrollY);
    // Resetting makes left cancel out in LoadDevice: left - (scrollX + left + g.x) = -(scrollX +
    // g.x). Under an identity matrix the group's own x = g.x then lands at the target's x 0,
    // wherever the group lies on screen.
    if (resetOffset)
        entry.renderOffset = Vector2f(scrollX + left + g.x, scrollY + top + g.y);
    else
        entry.renderOffset = Vector2f(parent.renderOffset.x + g.x, parent.renderOffset.y + g.y);
    m_Stack.push_back(entry);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    if (m_Stack.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

void GUIClipState::Reapply(InputEvent& event)
{
    if (!m_Stack.empty())
        Apply(event);
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // Inverts into a local first, so that m_Matrix and m_InverseMatrix change together or not at
    // all.
    if (!Matrix4x4f::Invert_Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did "
                    "you scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Reapply(event);
}

Vector2f GUIClipState::Unclip(const Vector2f& p) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& top = m_Stack.back();
    const Vector2f q = TransformPoint(m_Matrix, p);
    return Vector2f(q.x + top.scrollOffset.x + top.physicalRect.x,
                    q.y + top.scrollOffset.y + top.physicalRect.y);
}

Rectf GUIClipState::Unclip(const Rectf& r) const
{
    if (m_Stack.empty())
        return Rectf();
    const GUIClipEntry& top = m_Stack.back();
    return Rectf(r.x + top.scrollOffset.x + top.physicalRect.x, r.y + top.scrollOffset.y + top.physicalRect.y,
                 r.width, r.height);
}

Vector2f GUIClipState::Clip(const Vector2f& p) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& top = m_Stack.back();
    const Vector2f q = TransformPoint(m_InverseMatrix, p);
    return Vector2f(q.x - top.scrollOffset.x - top.physicalRect.x,
                    q.y - top.scrollOffset.y - top.physicalRect.y);
}

Rectf GUIClipState::Clip(const Rectf& r) const
{
    if (m_Stack.empty())
        return Rectf();
    const GUIClipEntry& top = m_Stack.back();
    return Rectf(r.x - top.globalScrollOffset.x - top.physicalRect.x,
                 r.y - top.globalScrollOffset.y - top.physicalRect.y, r.width, r.height);
}

// The rectangle as it was given to Push, in the parent's coordinates and not cut; GetTopmostRect
// gives the cut area.
Rectf GUIClipState::GetTopRect() const
{
    return m_Stack.empty() ? Rectf() : m_Stack.back().screenRect;
}

Rectf GUIClipState::GetTopmostRect() const
{
    return m_Stack.empty() ? Rectf() : m_Stack.back().physicalRect;
}

// Needs a non-empty stack. Starts from the stored absolute positions, not from what the event
// holds, so applying again does not add up offsets.
void GUIClipState::Apply(InputEvent& event)
{
    const GUIClipEntry& top = m_Stack.back();
    const Vector2f q = TransformPoint(m_InverseMatrix, m_AbsoluteMousePosition);
    const Vector2f local(q.x - top.scrollOffset.x - top.physicalRect.x,
                         q.y - top.scrollOffset.y - top.physicalRect.y);
    event.mousePosition[0] = local.x;
    event.mousePosition[1] = local.y;
    // Left and top edges count as inside, right and bottom do not, so a point on an edge shared by
    // two groups belongs to one of them.
    m_MouseInside = top.physicalRect.x <= q.x && q.x < top.physicalRect.x + top.physicalRect.width &&
                    top.physicalRect.y <= q.y && q.y < top.physicalRect.y + top.physicalRect.height;
    // A wheel event keeps the delta it came with. For others both positions are converted and
    // subtracted, so the offsets cancel and only the matrix counts: at a scale of 2, a move of 10
    // becomes 5.
    if (event.type != InputEvent::kScrollWheel)
    {
        const Vector2f l = TransformPoint(m_InverseMatrix, m_AbsoluteLastMousePosition);
        const Vector2f last(l.x - top.scrollOffset.x - top.physicalRect.x,
                            l.y - top.scrollOffset.y - top.physicalRect.y);
        event.delta[0] = local.x - last.x;
        event.delta[1] = local.y - last.y;
    }
    // The part of the group that shows, in its own coordinates. It must be set before LoadDevice,
    // which builds the clip-texture matrix from it.
    m_VisibleRect =
        Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.physicalRect.width, top.physicalRect.height);
    if (event.type == InputEvent::kRepaint)
        LoadDevice(top);
}

void GUIClipState::LoadDevice(const GUIClipEntry& top)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    Rectf r = top.physicalRect;
    r.width = std::max(r.width, 0.0f);
    r.height = std::max(r.height, 0.0f);
    r.x -= top.renderOffset.x;
    r.y -= top.renderOffset.y;

    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    if (RenderTexture* active = RenderTexture::GetActive())
    {
        targetWidth = static_cast<float>(active->GetWidth());
        targetHeight = static_cast<float>(active->GetHeight());
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        targetWidth = static_cast<float>(screen->GetWidth());
        targetHeight = static_cast<float>(screen->GetHeight());
    }
    if (targetWidth <= 0.0f || targetHeight <= 0.0f)
        return;

    // The group is scaled by its share of the target, and the projection below spans only the
    // group's size, so the two cancel. For a group 200 wide at x 100 on an 800-pixel target
    // (identity matrix, no offsets, factor 1), the scale is 0.25, the translation 25 and the span
    // 0 to 200. Group x 0 becomes 25, which is 25 / 200 = 0.125 of the target, or pixel 100.
    const Vector2f scale(r.width / targetWidth, r.height / targetHeight);
    const Vector2f p = TransformPoint(m_Matrix, Vector2f(r.x, r.y));
    Matrix4x4f local;
    local.SetScale(Vector3f(scale.x, scale.y, 1.0f));
    local.Get(0, 3) = scale.x * p.x;
    local.Get(1, 3) = scale.y * p.y;

    SetViewportFromRect(Rectf(0.0f, 0.0f, targetWidth, targetHeight), device);

    Vector2f o = TransformPoint(m_Matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    o = Vector2f(o.x * scale.x, o.y * scale.y);
    Matrix4x4f combined;
    MultiplyMatrices4x4(&local, &m_Matrix, &combined);
    const float pixelsPerPoint =
        m_PixelsPerPoint != nullptr && *m_PixelsPerPoint > 0.0f ? *m_PixelsPerPoint : 1.0f;
    Matrix4x4f ortho;
    // A factor of 2 halves the span, which doubles the drawing from points to pixels. The larger y
    // is passed as the bottom, so y grows downwards.
    ortho.SetOrtho(o.x, o.x + top.physicalRect.width / pixelsPerPoint,
                   o.y + top.physicalRect.height / pixelsPerPoint, o.y, -1.0f, 100.0f);
    Matrix4x4f projection;
    MultiplyMatrices4x4(&ortho, &combined, &projection);
    AdjustPixelMatrixForHalfTexel(device, true, projection);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    SetGUIClipTextureMatrix(m_VisibleRect);
}

Matrix4x4f CalculateGUIClipTextureMatrix(const Rectf& r)
{
    const float infinity = std::numeric_limits<float>::infinity();
    Matrix4x4f x;
    x.Get(0, 0) = r.width > 0.0f ? kClipTextureSpan / r.width : infinity;
    x.Get(1, 1) = r.height > 0.0f ? kClipTextureSpan / r.height : infinity;
    // For x 20 and width 100, m00 = 0.00875 and m03 = 0.0625 - 0.175 = -0.1125, so 20 maps to
    // 0.0625 and 120 to 0.9375.
    x.Get(0, 3) = kOnePixelGutter - r.x * x.Get(0, 0);
    x.Get(1, 3) = kOnePixelGutter - r.y * x.Get(1, 1);
    x.Get(2, 2) = 0.0f;
    x.Get(2, 3) = 1.0f;
    x.Get(3, 3) = 1.0f;
    return x;
}

// Rectangle and matrix must change together: the draw queue tests its entries against the
// rectangle and keeps the matrix for those it does not take to clip space.
void SetGUIClipTextureMatrix(const Rectf& rect)
{
    g_ClipTextureRect = rect;
    g_ClipTextureMatrix = CalculateGUIClipTextureMatrix(rect);
    LoadGUIClipTextureMatrix(g_ClipTextureMatrix);
}

void LoadGUIClipTextureMatrix(const Matrix4x4f& matrix)
{
    // The clip shaders read it as the device's built-in matrix (a built-in name is never
    // taken from a material).
    static int slot = -1;
    // A slot once found is kept for later calls; a failed lookup is tried again on the next one.
    if (slot < 0 && !FindBuiltinMatrixParam("_GUIClipTextureMatrix", &slot))
        slot = -1;
    if (slot >= 0 && IsGfxDevice())
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(slot, matrix);
}

const Matrix4x4f& GetGUIClipTextureMatrix()
{
    return g_ClipTextureMatrix;
}

const Rectf& GetGUIClipTextureRect()
{
    return g_ClipTextureRect;
}
