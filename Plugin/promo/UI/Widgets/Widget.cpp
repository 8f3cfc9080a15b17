#include "Plugin/promo/UI/Widgets/Widget.h"

#include <algorithm>
#include <cmath>

#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/UI.h"

namespace nbx
{
Widget::Widget(UI* ui) : m_UI(ui) {}

Widget::~Widget()
{
    for (Widget* child : m_Children)
        delete child;
    m_Children.clear();
}

bool Widget::OnPointer(const PointF&, int32_t, int32_t, int32_t)
{
    return false;
}

bool Widget::OnPointerMove(const PointF&)
{
    return false;
}

bool Widget::HitTest(const PointF& local)
{
    return -m_Insets[0] <= local.x && local.x < m_ContentRect.width + m_Insets[2] &&
           -m_Insets[1] <= local.y && local.y < m_ContentRect.height + m_Insets[3];
}

bool Widget::Update()
{
    return IsVisible();
}

bool Widget::Draw(GfxContext&)
{
    return true;
}

void Widget::UpdateLocalTransform()
{
    Matrix4& m = m_LocalMatrix;
    const float w = m_Rect.width;
    const float h = m_Rect.height;
    if (m_Rotation == 0.0f)
    {
        m.Translate(0.0f, 0.0f, 0.0f, Matrix4::kReplace);
    }
    else
    {
        m.Translate(-w / 2.0f, -h / 2.0f, 0.0f, Matrix4::kReplace);
        m.Rotate(m_Rotation, Matrix4::kPreMultiply);
        m.Translate(w / 2.0f, h / 2.0f, 0.0f, Matrix4::kPreMultiply);
    }
    m.Scale(m_Scale.x, m_Scale.y, 1.0f, Matrix4::kPreMultiply);
    m.Translate(m_Rect.x + m_ContentRect.x, m_Rect.y + m_ContentRect.y, 0.0f, Matrix4::kPreMultiply);
    m_InverseLocalMatrix = m.Inverse();
}

void Widget::SetParent(Widget* parent)
{
    if (m_Parent != nullptr)
    {
        std::vector<Widget*>& siblings = m_Parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_Parent = parent;
    if (parent != nullptr)
        parent->m_Children.push_back(this);
}

void Widget::Destroy()
{
    SetParent(nullptr);
    delete this;
}

bool Widget::HasChild(const Widget* child) const
{
    return std::find(m_Children.begin(), m_Children.end(), child) != m_Children.end();
}

bool Widget::IsHovered() const
{
    return m_UI != nullptr && m_UI->GetHoveredWidget() == this;
}

void Widget::UpdateContentRect()
{
    m_ContentRect.x = m_Insets[0];
    m_ContentRect.y = m_Insets[1];
    m_ContentRect.width = std::max(0.0f, m_Rect.width - (m_Insets[0] + m_Insets[2]));
    m_ContentRect.height = std::max(0.0f, m_Rect.height - (m_Insets[3] + m_Insets[1]));
}

void Widget::SetRect(float x, float y, float width, float height)
{
    m_Rect = RectF{x, y, width, height};
    UpdateContentRect();
    Invalidate();
}

void Widget::SetPosition(float x, float y)
{
    m_Rect.x = x;
    m_Rect.y = y;
    Invalidate();
}

void Widget::SetSize(float width, float height)
{
    m_Rect.width = width;
    m_Rect.height = height;
    UpdateContentRect();
}

void Widget::SetInsets(float left, float top, float right, float bottom)
{
    m_Insets[0] = left;
    m_Insets[1] = top;
    m_Insets[2] = right;
    m_Insets[3] = bottom;
    UpdateContentRect();
}

void Widget::SetRotation(float degrees)
{
    m_Rotation = degrees;
    Invalidate();
}

void Widget::SetScale(float x, float y)
{
    m_Scale = PointF{x, y};
    Invalidate();
}

void Widget::Invalidate()
{
    if (m_Flags & kInvalidationPropagated)
        return;
    m_Flags |= kTransformDirty | kInvalidationPropagated;
    for (Widget* child : m_Children)
        child->Invalidate();
}

void Widget::UpdateTransforms()
{
    if (!(m_Flags & kTransformDirty))
        return;
    m_Flags &= uint8_t(~(kTransformDirty | kInvalidationPropagated));
    UpdateLocalTransform();
    if (m_Parent != nullptr)
    {
        m_Parent->UpdateTransforms();
        m_WorldMatrix = m_Parent->m_WorldMatrix;
        m_WorldMatrix.Multiply(m_LocalMatrix, Matrix4::kPostMultiply);
    }
    else
    {
        m_WorldMatrix = m_LocalMatrix;
    }
    m_InverseWorldMatrix = m_WorldMatrix.Inverse();
}

PointF Widget::GlobalToLocal(const PointF& p)
{
    UpdateTransforms();
    const Matrix4& inv = m_InverseWorldMatrix;
    if (inv.m[11] == 0.0f)
    {
        PointF result = p;
        inv.TransformPoints2D(&result, 1);
        return result;
    }
    // A perspective matrix: find the depth at which the screen point lies on the widget's plane.
    const Matrix4& w = m_WorldMatrix;
    float ox = w.m[12], oy = w.m[13], oz = w.m[14];
    if (w.m[15] != 0.0f)
    {
        ox /= w.m[15];
        oy /= w.m[15];
        oz /= w.m[15];
    }
    float nx = -inv.m[2], ny = -inv.m[6], nz = -inv.m[10];
    const float d = -inv.m[14];
    if (d != 0.0f)
    {
        const float s = nz > 0.0f ? -1.0f : 1.0f;
        const float f = s / std::fabs(d);
        nx *= f;
        ny *= f;
        nz *= f;
    }
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const float depth = length == 0.0f ? 0.0f : ((p.x - ox) * nx + (p.y - oy) * ny + (-oz) * nz) / length;
    Vec4 v{p.x, p.y, depth, 1.0f};
    inv.TransformPoints(&v, 1);
    if (v.w != 0.0f && v.w != 1.0f)
    {
        v.x /= v.w;
        v.y /= v.w;
    }
    return PointF{v.x, v.y};
}

PointF Widget::LocalToGlobal(const PointF& p)
{
    UpdateTransforms();
    const Matrix4& w = m_WorldMatrix;
    if (w.m[11] == 0.0f)
    {
        PointF result = p;
        w.TransformPoints2D(&result, 1);
        return result;
    }
    Vec4 v{p.x, p.y, 0.0f, 1.0f};
    w.TransformPoints(&v, 1);
    if (v.w != 0.0f && v.w != 1.0f)
    {
        v.x /= v.w;
        v.y /= v.w;
    }
    return PointF{v.x, v.y};
}

void Widget::UpdateTree()
{
    SetFlag(kActive, false);
    if (!IsVisible())
        return;
    SetFlag(kActive, Update());
    if (!IsActive())
        return;
    // By index: an update may attach a new child, which moves the list's storage.
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->UpdateTree();
}

void Widget::DrawTree(GfxContext& context)
{
    if (!IsActive())
        return;
    UpdateTransforms();
    context.PushState();
    context.MultiplyTransform(m_LocalMatrix);
    if (Draw(context))
        DrawChildren(context);
    context.PopState();
}

void Widget::DrawChildren(GfxContext& context)
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->DrawTree(context);
}

Widget* Widget::FindWidgetAt(const PointF& p, bool interactiveOnly)
{
    const PointF local = GlobalToLocal(p);
    if (!IsVisible())
        return nullptr;
    for (size_t i = m_Children.size(); i-- > 0;)
        if (Widget* found = m_Children[i]->FindWidgetAt(p, interactiveOnly))
            return found;
    if ((!interactiveOnly || IsInteractive()) && HitTest(local))
        return this;
    return nullptr;
}
} // namespace nbx
