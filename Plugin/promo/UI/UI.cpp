/*
 * Fits the design area to the viewport, runs the widget tree once per frame and routes pointer
 * events into it. UpdateLayout rebuilds the two opposite transforms; Render calls it first, and
 * pointer events arriving between frames use the transform it left behind. Hover is looked up
 * again on pointer events and during rendering, while capture lasts from a press to its release.
 */
#include "Plugin/promo/UI/UI.h"

#include "Plugin/kernel/Host/IDisplay.h"
#include "Plugin/kernel/Profiler/Profiler.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/Widgets/Widget.h"

namespace nbx
{
// Going through SetRoot drops the captured and hovered pointers before the tree is deleted.
UI::~UI()
{
    SetRoot(nullptr, true);
}

void UI::SetDesignSize(float width, float height)
{
    m_DesignSize = PointF{width, height};
}

PointF UI::ToDesign(int32_t x, int32_t y) const
{
    return m_ScreenToDesign.Apply(PointF{float(x), float(y)});
}

// Computes a first layout so that pointer input can be mapped before the first frame.
bool UI::LoadResources()
{
    UpdateLayout();
    return true;
}

// A 1280x720 design on a 1440x1080 viewport has sy = 1.5 and a visible width of 960 starting at x
// = 160. The combined tx is -240, so design x 160 lands on screen x 0.
void UI::UpdateLayout()
{
    IDisplay* display = GetDisplay();
    const Rect viewport = display != nullptr ? display->GetViewport() : Rect();
    const float w = float(viewport.width);
    const float h = float(viewport.height);
    m_VisibleArea = RectF{0.0f, 0.0f, m_DesignSize.x, m_DesignSize.y};
    const float designAspect = m_DesignSize.y != 0.0f ? m_DesignSize.x / m_DesignSize.y : 1.0f;
    const float screenAspect = h != 0.0f ? w / h : 1.0f;
    const float sy = m_DesignSize.y != 0.0f ? h / m_DesignSize.y : 1.0f;
    float sx = sy;
    if (designAspect > screenAspect)
    {
        // The screen is narrower: the design keeps its height and loses equal strips at the sides.
        m_VisibleArea.width = screenAspect * m_DesignSize.y;
        m_VisibleArea.x = (m_DesignSize.x - m_VisibleArea.width) / 2.0f;
    }
    else
    {
        // On an equal or wider screen the axes scale separately and the full design width is
        // stretched: 2560x1080 gives sx = 2 and sy = 1.5.
        sx = m_DesignSize.x != 0.0f ? w / m_DesignSize.x : 1.0f;
    }
    AffineTransform designToScreen;
    designToScreen.Scale(sx, sy, 2);
    AffineTransform shift;
    shift.tx = -m_VisibleArea.x;
    // Order 0 applies the shift before the scale, so it is given in design units.
    designToScreen.Combine(shift, 0);
    m_DesignToScreen = designToScreen;
    m_ScreenToDesign = designToScreen.Inverse();
}

bool UI::Render(float uiTime, float frameTime)
{
    nbprv::ProfilerScope sample("[Promo] UI.Render");
    m_UITime = uiTime;
    m_FrameTime = frameTime;
    UpdateLayout();
    GfxContext* context = GetContext();
    if (context == nullptr)
        return false;
    context->SetTransform(m_DesignToScreen.ToMatrix());
    context->BeginFrame();
    if (m_Root != nullptr)
    {
        const PointF p = ToDesign(m_PointerX, m_PointerY);
        // Looked up before the update so that widgets see a current hover there, and again
        // afterwards because the update may move or hide them.
        m_Hovered = FindWidgetAt(p);
        m_Root->UpdateTree();
        // Device 2 comes from a press with device argument 1. For it, hover is dropped once the
        // pointer is up.
        m_Hovered = (m_PointerDown || m_PointerDevice != 2) ? FindWidgetAt(p) : nullptr;
        m_Root->DrawTree(*context);
    }
    context->EndFrame();
    return m_Root != nullptr && m_Root->IsVisible();
}

Widget* UI::FindWidgetAt(const PointF& designPoint)
{
    return m_Root != nullptr ? m_Root->FindWidgetAt(designPoint, true) : nullptr;
}

bool UI::OnPointer(int32_t x, int32_t y, int32_t button, int32_t action, int32_t device)
{
    m_PointerX = x;
    m_PointerY = y;
    const PointF p = ToDesign(x, y);
    m_Hovered = FindWidgetAt(p);
    // Other buttons still refresh the position and hover, but reach no widget.
    if (button != 0)
        return false;
    bool result = false;
    if (action == 0)
    {
        m_PointerDown = true;
        m_Captured = m_Hovered;
        if (m_Captured != nullptr)
        {
            result = m_Captured->OnPointer(m_Captured->GlobalToLocal(p), button, action, device);
            m_PointerDevice = device == 0 ? 1 : device == 1 ? 2 : 0;
        }
    }
    else if (action == 1)
    {
        m_PointerDown = false;
        if (m_Captured != nullptr)
        {
            // Capture ends before the call, so the handler already sees it released. The widget
            // gets the release even when the pointer has left it; m_Hovered tells it which case
            // applies.
            Widget* captured = m_Captured;
            m_Captured = nullptr;
            result = captured->OnPointer(captured->GlobalToLocal(p), button, action, device);
        }
    }
    return result;
}

bool UI::OnPointerMove(int32_t x, int32_t y)
{
    m_PointerX = x;
    m_PointerY = y;
    const PointF p = ToDesign(x, y);
    m_Hovered = FindWidgetAt(p);
    if (m_Captured != nullptr)
        return m_Captured->OnPointerMove(m_Captured->GlobalToLocal(p));
    return false;
}

// Setting the current root again does nothing, which keeps deleteOld from destroying the widget
// being set. Pointers into the old tree are cleared even if that tree is kept.
void UI::SetRoot(Widget* widget, bool deleteOld)
{
    if (widget == m_Root)
        return;
    m_Captured = nullptr;
    m_Hovered = nullptr;
    if (m_Root != nullptr && deleteOld)
        delete m_Root;
    m_Root = widget;
    if (m_Root != nullptr)
        m_Hovered = FindWidgetAt(ToDesign(m_PointerX, m_PointerY));
}
} // namespace nbx
