#pragma once
// A UI with a widget tree laid out in a fixed design area, which each frame is mapped onto the
// screen (keeping its height, cutting equal strips left and right when the screen is narrower)
// and drawn through the host's drawing context. Pointer input is mapped from screen pixels into
// design units and routed to the widgets: presses and releases of button 0 to the widget under
// the pointer, which captures the moves until the release.
#include <cstdint>

#include "Plugin/promo/UI/BaseUI.h"
#include "Plugin/promo/UI/GfxTypes.h"

namespace nbx
{
class Widget;

class UI : public BaseUI
{
public:
    UI() = default;
    ~UI() override;

    bool Render(float uiTime, float frameTime) override;
    bool LoadResources() override;
    void ReleaseResources() override {}
    bool OnPointer(int32_t x, int32_t y, int32_t button, int32_t action, int32_t device) override;
    bool OnPointerMove(int32_t x, int32_t y) override;

    void SetDesignSize(float width, float height);
    PointF GetDesignSize() const { return m_DesignSize; }
    const RectF& GetVisibleArea() const { return m_VisibleArea; }
    const AffineTransform& GetScreenToDesign() const { return m_ScreenToDesign; }
    const AffineTransform& GetDesignToScreen() const { return m_DesignToScreen; }
    float GetUITime() const { return m_UITime; }
    float GetFrameTime() const { return m_FrameTime; }

    // The root is owned; the old one is destroyed when deleteOld is set.
    void SetRoot(Widget* widget, bool deleteOld);
    Widget* GetRoot() const { return m_Root; }
    Widget* GetHoveredWidget() const { return m_Hovered; }
    Widget* GetCapturedWidget() const { return m_Captured; }
    int32_t GetPointerDevice() const { return m_PointerDevice; }
    Widget* FindWidgetAt(const PointF& designPoint);
    void UpdateLayout();

private:
    PointF ToDesign(int32_t x, int32_t y) const;

    PointF m_DesignSize{0.0f, 0.0f};
    RectF m_VisibleArea;
    AffineTransform m_ScreenToDesign;
    AffineTransform m_DesignToScreen;
    float m_UITime = 0.0f;
    float m_FrameTime = 0.0f;
    int32_t m_PointerX = INT32_MIN;
    int32_t m_PointerY = INT32_MIN;
    Widget* m_Root = nullptr;
    Widget* m_Captured = nullptr;
    Widget* m_Hovered = nullptr;
    int32_t m_PointerDevice = 0;
    bool m_PointerDown = false;
};
} // namespace nbx
