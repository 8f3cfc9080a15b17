#pragma once
// The node of the retained widget tree a UI draws and feeds with pointer input. A widget has a
// rectangle in its parent's coordinates, insets, a rotation about its centre and a scale about its
// content origin, combined lazily into 4x4 matrices. Widgets own their children. Used on the
// thread that renders the UI.
#include <cstdint>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/promo/UI/GfxTypes.h"

namespace nbx
{
class GfxContext;
class UI;

class Widget
{
public:
    enum Flags : uint8_t
    {
        kVisible = 1 << 0,
        kInteractive = 1 << 1,
        kActive = 1 << 2,
        kHitByAlpha = 1 << 3,
        kTransformDirty = 1 << 4,
        kInvalidationPropagated = 1 << 5,
    };

    explicit Widget(UI* ui);
    // Deletes every child; does not detach the widget from its parent.
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual bool OnPointer(const PointF& local, int32_t button, int32_t action, int32_t device);
    virtual bool OnPointerMove(const PointF& local);
    // The half-open outer rectangle in local space.
    virtual bool HitTest(const PointF& local);
    virtual bool Update();
    // True: the traversal draws the children next.
    virtual bool Draw(GfxContext& context);
    virtual void UpdateLocalTransform();

    // --- tree ---
    void SetParent(Widget* parent);
    Widget* GetParent() const { return m_Parent; }
    void Destroy();
    bool HasChild(const Widget* child) const;
    const std::vector<Widget*>& GetChildren() const { return m_Children; }

    // --- visibility and name ---
    void Show() { m_Flags |= kVisible; }
    void Hide() { m_Flags &= uint8_t(~kVisible); }
    bool IsVisible() const { return (m_Flags & kVisible) != 0; }
    bool IsInteractive() const { return (m_Flags & kInteractive) != 0; }
    bool IsActive() const { return (m_Flags & kActive) != 0; }
    // The hit test also asks the widget's image whether the pixel under the point is opaque.
    bool IsHitByAlpha() const { return (m_Flags & kHitByAlpha) != 0; }
    void SetHitByAlpha(bool on) { SetFlag(kHitByAlpha, on); }
    bool IsHovered() const;
    void SetName(const nb::string& name) { m_Name = name; }
    const nb::string& GetName() const { return m_Name; }
    UI* GetUI() const { return m_UI; }

    // --- geometry ---
    void SetRect(float x, float y, float width, float height);
    void SetPosition(float x, float y);
    PointF GetPosition() const { return PointF{m_Rect.x, m_Rect.y}; }
    void SetSize(float width, float height);
    PointF GetSize() const { return PointF{m_Rect.width, m_Rect.height}; }
    float GetWidth() const { return m_Rect.width; }
    float GetHeight() const { return m_Rect.height; }
    const RectF& GetRect() const { return m_Rect; }
    void SetInsets(float left, float top, float right, float bottom);
    const RectF& GetContentRect() const { return m_ContentRect; }
    float GetContentWidth() const { return m_ContentRect.width; }
    float GetContentHeight() const { return m_ContentRect.height; }
    void SetRotation(float degrees);
    float GetRotation() const { return m_Rotation; }
    void SetScale(float x, float y);
    PointF GetScale() const { return m_Scale; }

    // --- transforms ---
    void Invalidate();
    void UpdateTransforms();
    PointF GlobalToLocal(const PointF& p);
    PointF LocalToGlobal(const PointF& p);
    const Matrix4& GetLocalMatrix() const { return m_LocalMatrix; }
    const Matrix4& GetWorldMatrix() const { return m_WorldMatrix; }

    // --- traversal ---
    void UpdateTree();
    void DrawTree(GfxContext& context);
    void DrawChildren(GfxContext& context);
    Widget* FindWidgetAt(const PointF& p, bool interactiveOnly);

protected:
    void SetFlag(uint8_t flag, bool on)
    {
        if (on)
            m_Flags |= flag;
        else
            m_Flags &= uint8_t(~flag);
    }
    void UpdateContentRect();

    UI* m_UI;
    nb::string m_Name;
    RectF m_Rect;
    RectF m_ContentRect;
    float m_Insets[4] = {0, 0, 0, 0}; // left, top, right, bottom
    float m_Rotation = 0.0f;
    PointF m_Scale{1.0f, 1.0f};
    Widget* m_Parent = nullptr;
    std::vector<Widget*> m_Children;
    Matrix4 m_LocalMatrix;
    Matrix4 m_InverseLocalMatrix;
    Matrix4 m_WorldMatrix;
    Matrix4 m_InverseWorldMatrix;
    uint8_t m_Flags = kVisible | kTransformDirty;
};
} // namespace nbx
