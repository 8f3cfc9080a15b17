/*
 * Provides the concrete widgets: button, colour fill, image, fitted label, spinning progress image
 * and anchored tag. Drawing works in local coordinates inside m_ContentRect, and code that changes
 * the context's state brackets it with PushState and PopState so that later widgets are
 * unaffected. Setters mostly store values; derived ones, such as the label's fitted size and the
 * tag's position, are worked out later during drawing or the transform update.
 */
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"

#include <cmath>

#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"
#include "Plugin/promo/UI/UI.h"

namespace nbx
{
// --- button --------------------------------------------------------------------------------------
ButtonWidget::ButtonWidget(UI* ui) : Widget(ui)
{
    SetFlag(kInteractive, true);
}

// The slot is taken by reference so that one routine serves several content pointers. A null
// widget just empties the slot.
void ButtonWidget::Replace(Widget*& slot, Widget* widget)
{
    if (slot != nullptr)
        slot->Destroy();
    slot = widget;
    if (widget != nullptr)
        widget->SetParent(this);
}

// The UI captures the pressed widget, so the release arrives here even when it happens elsewhere.
// Presses and releases of button 0 both count as handled, with or without a click handler.
bool ButtonWidget::OnPointer(const PointF&, int32_t button, int32_t action, int32_t)
{
    if (button != 0)
        return false;
    if (action == 0)
    {
        m_Pressed = true;
    }
    else if (action == 1)
    {
        m_Pressed = false;
        // A release outside the button (it is no longer the hovered one) is no click.
        if (m_ClickHandler && IsHovered())
            m_ClickHandler(this);
    }
    return true;
}

// The box test comes first. If the normal content is hit by alpha, it then decides, and the point
// goes through global coordinates because the content has its own local space.
bool ButtonWidget::HitTest(const PointF& local)
{
    if (!Widget::HitTest(local))
        return false;
    if (m_Normal != nullptr && m_Normal->IsHitByAlpha())
        return m_Normal->HitTest(m_Normal->GlobalToLocal(LocalToGlobal(local)));
    return true;
}

// Without normal content nothing is drawn, other children included. A pressed button without
// pushed content shows the normal content in the pushed colour.
bool ButtonWidget::Draw(GfxContext& context)
{
    if (m_Normal == nullptr)
        return false;
    const bool hovered = IsHovered();
    context.PushState();
    Color color = m_NormalColor;
    Widget* content = nullptr;
    if (m_Pressed)
    {
        color = m_PushedColor;
        content = m_Pushed;
    }
    if (content == nullptr)
        content = m_Normal;
    context.MultiplyColor(color);
    // A hovered button without overlay skips this pass, so the hover pass below replaces the base
    // instead of covering it.
    if (!hovered || m_HoverOverlay)
        content->DrawTree(context);
    if (hovered)
    {
        if (m_HoverOverlay)
            context.SetDrawMode(1);
        // The state colour is still in effect, so the hover pass carries both tints.
        context.MultiplyColor(m_HoverColor);
        (m_Hover != nullptr ? m_Hover : content)->DrawTree(context);
    }
    context.PopState();
    // The state was restored above, so the remaining children are drawn without the button's
    // tints. The three content widgets are left out because they have had their turn.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Widget* child = m_Children[i];
        if (child != m_Normal && child != m_Pushed && child != m_Hover)
            child->DrawTree(context);
    }
    return false;
}

// --- colour and image --------------------------------------------------------------------------
bool ColorWidget::Draw(GfxContext& context)
{
    context.FillRect(m_ContentRect, m_Color);
    return true;
}

ImageWidget::~ImageWidget() = default;

void ImageWidget::SetImage(std::shared_ptr<GfxImage> image)
{
    m_Image = std::move(image);
}

bool ImageWidget::Draw(GfxContext& context)
{
    if (m_Image)
        context.DrawImage(m_Image, m_ContentRect, Color::White);
    return true;
}

bool ImageWidget::HitTest(const PointF& local)
{
    if (!Widget::HitTest(local))
        return false;
    // Without an image or alpha testing the whole box counts as hit.
    if (!IsHitByAlpha() || !m_Image)
        return true;
    // Guards the divisions below against an empty content area.
    if (m_ContentRect.width == 0.0f || m_ContentRect.height == 0.0f)
        return false;
    // Scales from widget units to image pixels: with a 256 pixel wide image in a 128 wide area,
    // local x 32 tests pixel 64.
    const int32_t x = int32_t(float(m_Image->GetWidth()) * local.x / m_ContentRect.width);
    const int32_t y = int32_t(float(m_Image->GetHeight()) * local.y / m_ContentRect.height);
    return m_Image->HitTest(x, y);
}

// --- label ---------------------------------------------------------------------------------------
namespace
{
TextStyle LabelStyle()
{
    TextStyle style;
    style.align = TextStyle::kCenter | TextStyle::kMiddle;
    style.singleLine = true;
    return style;
}
} // namespace

LabelWidget::LabelWidget(UI* ui) : Widget(ui), m_Style(LabelStyle()), m_ShadowStyle(LabelStyle()) {}

LabelWidget::~LabelWidget() = default;

void LabelWidget::SetFont(std::shared_ptr<GfxFont> font)
{
    m_Font = std::move(font);
    // Zero marks the fitted size as outdated, and the next Draw measures again. SetText and
    // SetTextStyle do the same.
    m_FittedSize = 0.0f;
}

void LabelWidget::SetText(const nb::string& text)
{
    m_Text = text;
    m_FittedSize = 0.0f;
}

void LabelWidget::SetTextStyle(const TextStyle& style)
{
    m_Style = style;
    m_FittedSize = 0.0f;
}

// Only blur and colour are kept in the shadow style; Draw takes the rest from the text style. The
// shadow does not take part in fitting, so the fitted size stays valid.
void LabelWidget::SetShadow(float blur, const PointF& offset, Color color)
{
    m_ShadowEnabled = true;
    m_ShadowOffset = offset;
    m_ShadowStyle.blur = blur;
    m_ShadowStyle.color = color;
}

// Searches for the largest size at which the text fits m_Rect, measuring at most iterations + 1
// times. lo is the last size that fitted and hi the next to try. With a largest size of 40 and
// text that fits up to 25, it tries 40, 20, 30 and 25, then keeps probing above 25 and returns 25.
float LabelWidget::FitText(GfxContext& context, int iterations)
{
    context.PushState();
    context.ResetState();
    TextStyle style = m_Style;
    style.singleLine = true;
    const float width = m_Rect.width;
    const float height = m_Rect.height;
    // The box origin moves to the alignment point: for a 200 wide label x is 0 for left, 100 for
    // centre and 200 for right.
    RectF box{0.0f, 0.0f, width, height};
    if (m_Style.align & TextStyle::kCenter)
        box.x = width * 0.5f;
    else if (m_Style.align & TextStyle::kRight)
        box.x = width;
    if (m_Style.align & TextStyle::kMiddle)
        box.y = height * 0.5f;
    else if (m_Style.align & TextStyle::kBottom)
        box.y = height;
    // A style without a size stands for the font's default size, which is then the largest.
    const float largest = m_Style.size > 0.0f ? m_Style.size : (m_Font ? m_Font->GetDefaultSize() : 12.0f);
    float hi = largest;
    float lo = 0.0f;
    for (int i = 0; i <= iterations; ++i)
    {
        style.size = hi;
        const RectF m = context.MeasureTextInRect(m_Font, m_Text, box, style);
        if (width >= m.width && height >= m.height)
        {
            // The first try is the largest size allowed, so if it fits there is nothing left to
            // search.
            if (i == 0)
            {
                lo = largest;
                break;
            }
            lo = hi;
            hi = (hi + largest) / 2.0f;
        }
        else
        {
            hi = (lo + hi) / 2.0f;
        }
    }
    // No tried size fitted, so 1 is returned. A result above 0 also keeps Draw from fitting again
    // on the next frame.
    if (lo <= 0.0f)
        lo = 1.0f;
    context.PopState();
    return lo;
}

bool LabelWidget::Draw(GfxContext& context)
{
    if (!m_Font)
        return true;
    if (m_FittedSize <= 0.0f)
        m_FittedSize = FitText(context, 10);
    TextStyle style = m_Style;
    // Alignment is done by hand below, so the text is measured and drawn from its top left corner.
    style.align = TextStyle::kLeft | TextStyle::kTop;
    style.singleLine = true;
    style.size = m_FittedSize;
    const RectF bounds = context.MeasureText(m_Font, m_Text, PointF{0.0f, 0.0f}, style);
    const float cw = m_ContentRect.width;
    const float ch = m_ContentRect.height;
    float x = -bounds.x;
    // Subtracting bounds.x cancels the offset of the measured box from the drawing origin. With cw
    // = 200, bounds.x = 2 and a width of 100, x is 48 and the text's box starts at 50.
    if (m_Style.align & TextStyle::kCenter)
        x = (cw - bounds.width) * 0.5f - bounds.x;
    else if (m_Style.align & TextStyle::kRight)
        x = cw - bounds.width - bounds.x;
    float y = -bounds.y;
    if (m_Style.align & TextStyle::kMiddle)
        y = (ch - bounds.height) * 0.5f - bounds.y;
    else if (m_Style.align & TextStyle::kBottom)
        y = ch - bounds.height - bounds.y;
    context.PushState();
    // The clamp keeps the product within 0 to 255, so it fits the alpha byte; an opacity of 0.5
    // becomes 127.
    const float opacity = std::fmin(std::fmax(m_Opacity, 0.0f), 1.0f);
    context.MultiplyColor(Color(0x00FFFFFFu | uint32_t(int(opacity * 255.0f)) << 24));
    // The shadow is drawn first so that the text lies on top of it.
    if (m_ShadowEnabled)
    {
        TextStyle shadow = style;
        shadow.color = m_ShadowStyle.color;
        shadow.blur = m_ShadowStyle.blur;
        context.DrawText(m_Font, m_Text, PointF{x + m_ShadowOffset.x, y + m_ShadowOffset.y}, shadow);
    }
    context.DrawText(m_Font, m_Text, PointF{x, y}, style);
    context.PopState();
    return true;
}

// --- progress ------------------------------------------------------------------------------------
ProgressWidget::~ProgressWidget() = default;

void ProgressWidget::SetImage(std::shared_ptr<GfxImage> image)
{
    m_Image = std::move(image);
}

// The angles advance by frame time, so the speed is in turns per second whatever the frame rate.
// At speed 1 and a frame of 0.25 seconds the first angle grows by 90 degrees and the second by 72.
// While hidden, both stand still.
bool ProgressWidget::Update()
{
    if (!IsVisible())
        return false;
    const float dt = m_UI != nullptr ? m_UI->GetFrameTime() : 0.0f;
    m_AngleA = std::fmod(m_Speed * 360.0f * dt + m_AngleA, 360.0f);
    m_AngleB = std::fmod(m_Speed * 360.0f * dt * 0.8f + m_AngleB, 360.0f);
    return true;
}

// Draws the image twice, the second time mirrored and with the opposite sign of angle. The paired
// translations make the turn happen about the middle of the area, and separate state brackets keep
// the first rotation out of the second pass.
bool ProgressWidget::Draw(GfxContext& context)
{
    if (!m_Image)
        return true;
    const RectF& r = m_ContentRect;
    const float w = r.width, h = r.height;
    context.PushState();
    context.Translate(w * 0.5f, h * 0.5f);
    context.Rotate(m_AngleA);
    context.Translate(-w * 0.5f, -h * 0.5f);
    context.DrawImage(m_Image, r, Color::White);
    context.PopState();
    context.PushState();
    context.Translate(w * 0.5f, h * 0.5f);
    context.Rotate(-m_AngleB);
    context.Scale(-1.0f, 1.0f);
    context.Translate(-w * 0.5f, -h * 0.5f);
    context.DrawImage(m_Image, r, Color::White);
    context.PopState();
    return true;
}

// --- tag -----------------------------------------------------------------------------------------
void TagWidget::SetPivot(const PointF& pivot)
{
    m_Pivot = pivot;
    // The position depends on this value and is recomputed in UpdateLocalTransform.
    Invalidate();
}

void TagWidget::SetAnchor(const PointF& anchor)
{
    m_Anchor = anchor;
    Invalidate();
}

// Places the pivot point of the tag on the anchor point of the parent, both as fractions of the
// size. With a parent width of 400, anchor 1, tag width 80 and pivot 0.5, x is 360 and the tag is
// centred on the right edge. A position set from elsewhere is overwritten here.
void TagWidget::UpdateLocalTransform()
{
    PointF position{0.0f, 0.0f};
    if (m_Parent != nullptr)
    {
        position.x = m_Parent->GetContentWidth() * m_Anchor.x - m_Rect.width * m_Pivot.x;
        position.y = m_Parent->GetContentHeight() * m_Anchor.y - m_Rect.height * m_Pivot.y;
    }
    SetPosition(position.x, position.y);
    // Runs last because the base transform has to be built from the new position.
    Widget::UpdateLocalTransform();
}
} // namespace nbx
