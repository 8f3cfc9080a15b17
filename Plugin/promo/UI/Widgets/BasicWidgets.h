#pragma once
// The small widgets the promotion pages are made of: a clickable button showing one of three
// content widgets, a filled rectangle, an image stretched over the content, one line of text
// shrunk to fit with an optional shadow, a spinner of one image drawn twice turning opposite ways,
// and a container placed relative to its parent's size.
#include <functional>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/promo/UI/GfxTypes.h"
#include "Plugin/promo/UI/Widgets/Widget.h"

namespace nbx
{
class GfxFont;
class GfxImage;

class ButtonWidget : public Widget
{
public:
    using ClickHandler = std::function<void(ButtonWidget*)>;

    explicit ButtonWidget(UI* ui);

    bool OnPointer(const PointF& local, int32_t button, int32_t action, int32_t device) override;
    bool HitTest(const PointF& local) override;
    bool Draw(GfxContext& context) override;

    void SetClickHandler(ClickHandler handler) { m_ClickHandler = std::move(handler); }
    // The content widgets become the button's children; one replaced is destroyed.
    void SetNormalImage(Widget* widget) { Replace(m_Normal, widget); }
    void SetPushedImage(Widget* widget) { Replace(m_Pushed, widget); }
    void SetHoverImage(Widget* widget) { Replace(m_Hover, widget); }
    Widget* GetNormalImage() const { return m_Normal; }
    Widget* GetPushedImage() const { return m_Pushed; }
    Widget* GetHoverImage() const { return m_Hover; }
    void SetPushedColor(Color color) { m_PushedColor = color; }
    void SetHoverColor(Color color) { m_HoverColor = color; }
    void SetHoverOverlay(bool overlay) { m_HoverOverlay = overlay; }
    bool IsPressed() const { return m_Pressed; }

private:
    void Replace(Widget*& slot, Widget* widget);

    ClickHandler m_ClickHandler;
    Widget* m_Normal = nullptr;
    Widget* m_Pushed = nullptr;
    Widget* m_Hover = nullptr;
    Color m_NormalColor = Color::White;
    Color m_PushedColor = Color::White;
    Color m_HoverColor = Color::White;
    bool m_HoverOverlay = false;
    bool m_Pressed = false;
};

class ColorWidget : public Widget
{
public:
    explicit ColorWidget(UI* ui) : Widget(ui) {}
    bool Draw(GfxContext& context) override;
    void SetColor(Color color) { m_Color = color; }

private:
    Color m_Color;
};

class ImageWidget : public Widget
{
public:
    explicit ImageWidget(UI* ui) : Widget(ui) {}
    ~ImageWidget() override;
    bool HitTest(const PointF& local) override;
    bool Draw(GfxContext& context) override;
    void SetImage(std::shared_ptr<GfxImage> image);
    const std::shared_ptr<GfxImage>& GetImage() const { return m_Image; }

private:
    std::shared_ptr<GfxImage> m_Image;
};

class LabelWidget : public Widget
{
public:
    explicit LabelWidget(UI* ui);
    ~LabelWidget() override;
    bool Draw(GfxContext& context) override;

    void SetFont(std::shared_ptr<GfxFont> font);
    void SetText(const nb::string& text);
    void SetTextStyle(const TextStyle& style);
    const nb::string& GetText() const { return m_Text; }
    const TextStyle& GetTextStyle() const { return m_Style; }
    void SetShadow(float blur, const PointF& offset, Color color);
    void SetOpacity(float opacity) { m_Opacity = opacity; }
    // The largest size, found by bisection, at which the text fits the label's outer size; never
    // above the style's size (the font's default when the style gives none), 1 when nothing fits.
    float FitText(GfxContext& context, int iterations = 10);
    float GetFittedSize() const { return m_FittedSize; }

private:
    std::shared_ptr<GfxFont> m_Font;
    nb::string m_Text;
    TextStyle m_Style;
    bool m_ShadowEnabled = false;
    bool m_AutoFit = true;
    PointF m_ShadowOffset;
    TextStyle m_ShadowStyle;
    float m_Opacity = 1.0f;
    float m_FittedSize = 0.0f;
};

class ProgressWidget : public Widget
{
public:
    explicit ProgressWidget(UI* ui) : Widget(ui) {}
    ~ProgressWidget() override;
    bool Update() override;
    bool Draw(GfxContext& context) override;
    void SetImage(std::shared_ptr<GfxImage> image);
    void SetSpeed(float turnsPerSecond) { m_Speed = turnsPerSecond; }
    float GetAngleA() const { return m_AngleA; }
    float GetAngleB() const { return m_AngleB; }

private:
    std::shared_ptr<GfxImage> m_Image;
    float m_Speed = 1.0f;
    float m_AngleA = 0.0f;
    float m_AngleB = 0.0f;
};

class TagWidget : public Widget
{
public:
    explicit TagWidget(UI* ui) : Widget(ui) {}
    void UpdateLocalTransform() override;
    // Fractions of the widget's own size and of the parent's content size.
    void SetPivot(const PointF& pivot);
    void SetAnchor(const PointF& anchor);

private:
    PointF m_Pivot;
    PointF m_Anchor;
};
} // namespace nbx
