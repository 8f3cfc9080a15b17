// The full promotion page, built on the dashboard's background task: background, header with
// the category strip, close button, footer with the social buttons and the newsletter banner,
// the featured tile (dashboard only) and the rotor with its tiles, arrows and captions. Every
// image and font is decoded here, off the main thread.
#include <algorithm>
#include <memory>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/CrossPromotion/PromoConfig.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/UI/Dashboard.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"
#include "Plugin/promo/UI/Widgets/Rotor.h"

namespace nbx
{
namespace
{
const char* const kFunction = "nbx::DashboardUI::BuildPage";

void LogMissing(const nb::string& name)
{
    nbprv::LogError(__FILE__, __LINE__, kFunction, 0, "Dashboard: Missing resource: %s", name.c_str());
}

// Centred both ways with no blur, the look shared by the labels of this page. Callers change what
// differs afterwards, as the category strip does with singleLine.
TextStyle Style(Color color, float size)
{
    TextStyle style;
    style.color = color;
    style.align = TextStyle::kCenter | TextStyle::kMiddle;
    style.blur = 0.0f;
    style.size = size;
    return style;
}

// The text of a text resource, or the key itself (logged) when it is missing.
nb::string TextOrKey(const nb::string& key)
{
    ResourceRef<TextResource> text(key);
    if (text)
        return text->GetText();
    // The key stands in for the text, so a missing caption shows up on the page and in the log
    // while the build goes on.
    LogMissing(key);
    return key;
}

// Deletes the partly built page when the build stops early.
struct PageGuard
{
    // Runs on each early return of BuildPage. After Release root is null, and deleting null does
    // nothing.
    ~PageGuard() { delete root; }
    // Passes ownership to the caller. root has to be cleared here, or the destructor would delete
    // the page just handed out.
    Widget* Release()
    {
        Widget* result = root;
        root = nullptr;
        return result;
    }
    Widget* root = nullptr;
};

// The page's background box and its effect, both required: false (logged) when either image
// is missing.
bool AddBackground(DashboardUI& ui, GfxContext& gfx, Widget* root, float W, float H)
{
    // The widgets are attached before the images are tested. On failure they already hang under
    // root, so the caller's guard disposes of them and nothing is cleaned up here. With both
    // images missing, just the box is logged.
    std::shared_ptr<GfxImage> boxImage = gfx.GetImage("image.ui.background_box");
    std::shared_ptr<GfxImage> effectImage = gfx.GetImage("image.ui.background_effect");
    ImageWidget* box = ui.CreateImage(0, 0, W, H, boxImage, root);
    ui.CreateImage(0, 0, W, H, effectImage, box);
    if (!boxImage)
    {
        nbprv::LogError(__FILE__, __LINE__, kFunction, 0,
                        "Dashboard: Missing required resource: image.ui.background_box");
        return false;
    }
    if (!effectImage)
    {
        nbprv::LogError(__FILE__, __LINE__, kFunction, 0,
                        "Dashboard: Missing required resource: image.ui.background_effect");
        return false;
    }
    return true;
}

// The header's top overlap image; answers where the category strip starts (0 without it).
float AddHeaderOverlap(DashboardUI& ui, GfxContext& gfx, Widget* header, const RectF& V)
{
    // a is the margin left of the image and b an extra gap after it. Both shrink by half of the
    // visible area's left offset, and the min stops them at 0: an offset of 40 gives 30 for each,
    // 100 or more gives 0.
    float a = 50.0f;
    float b = 50.0f;
    if (V.x > 0.0f)
    {
        a -= std::min(V.x / 2.0f, a);
        b -= std::min(V.x / 2.0f, b);
    }
    float x0 = 0.0f;
    if (std::shared_ptr<GfxImage> overlap = gfx.GetImage("image.ui.top_overlap"))
    {
        ui.CreateImage(a, 0, 423, 85, overlap, header);
        // Left margin a, the image's 423, then a gap of a + b. With V.x = 0 that is 50 + 423 + 100
        // = 573; with V.x = 40 it is 30 + 423 + 60 = 513.
        x0 = 2.0f * a + b + 423.0f;
    }
    else
    {
        // Unlike the background images, this one does not stop the build: the strip then starts at
        // the header's left end.
        nbprv::LogError(__FILE__, __LINE__, kFunction, 0,
                        "Dashboard: Missing requiredresource: image.ui.top_overlap");
    }
    return x0;
}

// One button per category from x0 on, with separators between them (only with two categories
// or more); false when the build was cancelled.
bool AddCategoryStrip(DashboardUI& ui, GfxContext& gfx, Widget* header,
                      const std::vector<PromoConfig::RotorCategory>& categories, float x0,
                      const std::shared_ptr<GfxFont>& font, const CancellationToken& cancellation)
{
    // With one category or none there is nothing to switch between. The answer is still true,
    // because false would make BuildPage drop the whole page.
    if (categories.size() < 2)
        return true;
    std::shared_ptr<GfxImage> separator = gfx.GetImage("image.ui.category.separator");
    if (!separator)
        LogMissing("image.ui.category.separator");
    float x = x0;
    for (const PromoConfig::RotorCategory& category : categories)
    {
        if (cancellation.IsCancelled())
            return false;
        nb::string label;
        {
            // The resource reference lives just for this block; label carries the text on to the
            // measuring and the caption below.
            ResourceRef<TextResource> text(category.name);
            if (!text)
            {
                // A category without a text gets neither button nor separator. x is not advanced,
                // so the next category takes its place and no hole appears.
                LogMissing(category.name);
                continue;
            }
            label = text->GetText();
        }
        TextStyle style = Style(Color::White, 18);
        style.singleLine = true;
        // Text width plus 40, but at least 128: a text of 70 gives 110 and so 128, a text of 150
        // gives 190. The style is complete, singleLine included, before measuring, so the width
        // belongs to the same style the caption is given.
        const float w = std::max(gfx.MeasureText(font, label, style).width + 40.0f, 128.0f);
        // The three state widgets start without a parent and are handed to CreateButton. The
        // normal state is an empty container, so a resting button adds nothing but its caption.
        Widget* normal = ui.CreateContainer(0, 0, w, 60, nullptr);
        Widget* hover = ui.CreateImage(0, 0, w, 60, "image.ui.category.over", nullptr);
        Widget* pushed = ui.CreateImage(0, 0, w, 60, "image.ui.category.push", nullptr);
        // The category's id is part of the button's name, which is what clicks are told apart by:
        // the id "new" gives "ui.category.new".
        if (ButtonWidget* button =
                ui.CreateButton(x, 8, w, 60, "ui.category." + category.id, normal, pushed, hover, header))
        {
            LabelWidget* caption = ui.CreateLabel(0, 0, w, 60, font, button);
            caption->SetText(label);
            caption->SetTextStyle(style);
            caption->SetShadow(0.5f, PointF{0, 1.5f}, Color(0x40000000));
        }
        // The separator is 86 wide and starts 43 before x, which centres it on the button's left
        // edge: for x = 573 it spans 530 to 616.
        if (separator)
            ui.CreateImage(x - 43, 8, 86, 60, separator, header);
        x += w;
    }
    // x is now the right edge of the last button, so this one closes the strip: three buttons get
    // four separators.
    if (separator)
        ui.CreateImage(x - 43, 8, 86, 60, separator, header);
    return true;
}

// The newsletter banner filling the footer's slot, its caption kept within 85% of the slot.
void AddNewsletterBanner(DashboardUI& ui, Widget* slot)
{
    // Everything below is laid out from the slot's size, so the slot must have its final size
    // before this function is called. The banner is created without a parent because it becomes
    // the button's normal state.
    ImageWidget* banner = ui.CreateImage(0, 0, "image.ui.banner.save_up_to_bg", nullptr);
    // Stretched to the slot's width while the height stays the image's own.
    banner->SetSize(slot->GetWidth(), banner->GetHeight());
    // The y offset centres the banner's height in the slot: a 60 high banner in an 80 high slot
    // starts at 10.
    ui.CreateButton(0, (slot->GetHeight() - banner->GetHeight()) / 2.0f, slot->GetWidth(), slot->GetHeight(),
                    "newsletter", banner, nullptr, nullptr, slot);
    ImageWidget* caption = ui.CreateImage(0, 0, "image.ui.banner.save_up_to", slot);
    // A caption of 1 or less in either direction has no size worth laying out and stays where it
    // was created.
    if (caption->GetWidth() > 1.0f && caption->GetHeight() > 1.0f)
    {
        const float limit = 0.85f * slot->GetWidth();
        // Just the width is reduced, so a caption that is too wide is squeezed and keeps its
        // height. From here on its width is at most limit, which keeps limit minus width below
        // from going negative.
        if (caption->GetWidth() > limit)
            caption->SetSize(limit, caption->GetHeight());
        PointF p{(slot->GetWidth() - caption->GetWidth()) / 2.0f,
                 (slot->GetHeight() - caption->GetHeight()) / 2.0f};
        // Centred first, then moved left until the right edge is inside the limit. In a slot of
        // 1000 the limit is 850: a caption of 400 stays centred at 300, one of 800 would end at
        // 900 and moves from 100 to 50, and one of 900 is squeezed to 850 and starts at 0.
        if (caption->GetWidth() + p.x > limit)
            p.x = limit - caption->GetWidth();
        caption->SetPosition(p.x, p.y);
    }
}

// The footer: the social buttons' group at its right end and the newsletter banner in the
// slot left of it; false when the build was cancelled.
bool AddFooter(DashboardUI& ui, Widget* root, const RectF& V, float W, const CancellationToken& cancellation)
{
    const float right = V.x + V.width;
    const float bottom = V.y + V.height;
    Widget* footer = ui.CreateContainer(V.x, bottom - 80, V.width, 80, root);
    // The width of 100 is provisional. The real one depends on where the group ends up and is set
    // at the end of this function.
    Widget* slot = ui.CreateContainer(0, 0, 100, 80, footer);
    static const char* const kButtonNames[] = {"ui.button.newsletter", "ui.button.twitter",
                                               "ui.button.facebook",   "ui.button.pinterest",
                                               "ui.button.google",     "ui.button.yt"};
    // Matched with kButtonNames by index, so both lists must keep the same order and length. The
    // first entry is the newsletter button, which CreateSocialButton accepts without a link.
    static const char* const kLinkNames[] = {"newsletter",
                                             "crosspromo.button.share.twitter",
                                             "crosspromo.button.share.facebook",
                                             "crosspromo.button.share.pinterest",
                                             "crosspromo.button.share.google",
                                             "crosspromo.button.share.yt"};
    const int buttonCount = int(std::size(kButtonNames));
    Widget* group = ui.CreateContainer(0, 0, V.width, 80, footer);
    float gx = 0.0f;
    ImageWidget* left = ui.CreateImage(0, 0, 128, 80, "image.ui.bottom_overlap_left", group);
    gx += left->GetWidth();
    const float gh = left->GetHeight();
    // Six buttons of 76 with five gaps of 5 make 456 + 25 = 481. The loop below steps by 81, which
    // is 76 + 5, so the last button runs from 405 to 481 and ends flush with the box.
    const float boxW = buttonCount > 0 ? float(buttonCount) * 76.0f + float(buttonCount - 1) * 5.0f : 0.0f;
    ImageWidget* socialBox = ui.CreateImage(gx, 0, boxW, gh, "image.ui.bottom_overlap_box", group);
    gx += boxW;
    for (int i = 0; i < buttonCount && i < int(std::size(kLinkNames)); ++i)
    {
        if (cancellation.IsCancelled())
            return false;
        // The y offset rests the buttons on the box's lower edge: 80 - 76 = 4. The x offset comes
        // from the index, so a button that could not be created leaves its place empty and the
        // others do not move.
        ui.CreateSocialButton(float(i) * 81.0f, gh - 76.0f, 76, 76, kButtonNames[i], kLinkNames[i],
                              socialBox);
    }
    ImageWidget* rightCap = ui.CreateImage(gx, 0, 128, 80, "image.ui.bottom_overlap_right", group);
    gx += rightCap->GetWidth();
    // Replaces the provisional width with the sum of the parts, 128 + 481 + 128 = 737. The
    // positions below are computed from it, so this has to come first.
    group->SetSize(gx, gh);
    // When the visible area reaches the design's right edge, the whole group stays inside the
    // footer: in a footer of 1366 it starts at 629. Otherwise the right cap is pushed past the
    // footer's end: in a footer of 1200 the group starts at 1200 - 609 = 591 and the cap at 1200.
    if (right == W)
        group->SetPosition(footer->GetWidth() - group->GetWidth(), 0);
    else
        group->SetPosition(footer->GetWidth() - (group->GetWidth() - rightCap->GetWidth()), 0);

    if (cancellation.IsCancelled())
        return false;
    // Reaches from the footer's left end three quarters into the left cap: a group at 629 gives
    // 629 + 96 = 725. It needs the group's final position, and the banner in turn needs this size.
    slot->SetSize(group->GetPosition().x + 0.75f * left->GetWidth(), 80);
    AddNewsletterBanner(ui, slot);
    return true;
}

// The featured tile at x tx (the dashboard's "play" tile with its title); false when the
// build was cancelled.
bool AddFeaturedTile(DashboardUI& ui, GfxContext& gfx, Widget* root, float tx,
                     const std::shared_ptr<GfxFont>& font, const CancellationToken& cancellation)
{
    // Asked again between the steps, so that a cancelled build does not go on to load the
    // remaining images.
    auto cancelled = [&cancellation]() { return cancellation.IsCancelled(); };
    if (cancelled())
        return false;
    // The height is the tile's offset plus its height, 77 + 440 = 517. The title is 84 high and so
    // overlaps the top 7 units of the tile.
    Widget* container = ui.CreateContainer(tx, 120, 324, 517, root);
    // Null when the tile's image is missing. The play plates and their label are then left out,
    // while title and shadow are still built.
    ButtonWidget* tile = ui.CreateButton(0, 77, 324, 440, "crosspromo.button.tile", container);
    if (cancelled())
        return false;
    ImageWidget* title = ui.CreateImage(0, 0, 324, 84, "image.ui.play.title", container);
    if (cancelled())
        return false;
    ImageWidget* shadow =
        ui.CreateImage(0, container->GetHeight() + 15.0f, "image.ui.tile_shadow", container);
    // Scales the shadow to the container's width and keeps its proportions: 648 by 32 becomes 324
    // by 16. The test also keeps a zero width out of the division.
    if (shadow->GetWidth() > 1.0f)
    {
        const float k = container->GetWidth() / shadow->GetWidth();
        shadow->SetSize(shadow->GetWidth() * k, shadow->GetHeight() * k);
    }
    if (cancelled())
        return false;
    if (tile != nullptr)
    {
        // The plate is put on the content of each state, so its picture changes along with the
        // tile's. A state without content is passed over.
        const std::pair<Widget*, const char*> plates[] = {{tile->GetNormalImage(), "image.ui.play.button"},
                                                          {tile->GetHoverImage(), "image.ui.play.over"},
                                                          {tile->GetPushedImage(), "image.ui.play.push"}};
        for (const auto& [content, name] : plates)
        {
            if (content == nullptr)
                continue;
            if (std::shared_ptr<GfxImage> image = gfx.GetImage(name))
                ui.CreateImage(23, 350, 279, 74, image, content);
            else
                LogMissing(name);
        }
        if (cancelled())
            return false;
        // A child of the tile itself and not of one state's content, so a single label serves all
        // three states. It sits 5 above the plate and has the same size.
        LabelWidget* play = ui.CreateLabel(23, 345, 279, 74, font, tile);
        play->SetText(TextOrKey("text.ui.play"));
        play->SetTextStyle(Style(Color::White, 40));
        play->SetShadow(0.5f, PointF{0, 1.5f}, Color(0xC0000000));
    }
    if (cancelled())
        return false;
    if (title != nullptr)
    {
        // The two lines adjoin, 13 to 44 and 44 to 75, inside the 84 high title image.
        LabelWidget* line1 = ui.CreateLabel(0, 13, 324, 31, font, title);
        line1->SetText(TextOrKey("text.crosspromo.button.play.title"));
        line1->SetTextStyle(Style(Color(0xFF54D4FF), 21));
        line1->SetShadow(0.5f, PointF{0, 2.5f}, Color(0x80000000));
        LabelWidget* line2 = ui.CreateLabel(0, 44, 324, 31, font, title);
        line2->SetText(TextOrKey("text.crosspromo.button.play.subtitle"));
        line2->SetTextStyle(Style(Color(0xFFD2FEF9), 21));
        line2->SetShadow(0.5f, PointF{0, 2.5f}, Color(0x80000000));
    }
    return true;
}

// The rotor's area: right of the featured tile with it, the whole visible width less the
// margins without it.
RectF RotorArea(const RectF& V, float tx, bool showAll)
{
    const float right = V.x + V.width;
    // An area that already starts more than 50 in from the design's edge gets the narrow margin,
    // since it has space beside it.
    const float m = V.x > 50.0f ? 25.0f : 75.0f;
    RectF R;
    if (showAll)
    {
        // The tile's right edge measured from the visible area's left. For V.x = 0, width 1366 and
        // tx = 100 it is 424; the rotor is then 1366 - 150 - 424 = 792 wide and starts at 1366 -
        // 792 - 75 = 499, one margin right of the tile.
        const float leftEdge = tx + 324.0f - V.x;
        R.width = V.width - 2.0f * m - leftEdge;
        R.height = 330.0f;
        R.x = right - R.width - m;
        R.y = 200.0f;
    }
    else
    {
        // For V.x = 0 and width 1366 this gives a width of 1216 starting at 75.
        R.width = V.width - 2.0f * m;
        R.height = 440.0f;
        R.x = right - R.width - m;
        R.y = 85.0f;
    }
    return R;
}

// The rotor's tile images and one tile per configured element with its tags; false when the
// build was cancelled.
bool AddRotorTiles(DashboardUI& ui, RotorWidget* rotor, const PromoConfig& config,
                   const CancellationToken& cancellation)
{
    // The references here just test that the images exist; the rotor is given the names. A missing
    // placeholder image is passed over without a log entry, unlike the shadow.
    if (ResourceRef<ImageResource>("image.ui.tile_missing"))
        rotor->SetMissingTileImage("image.ui.tile_missing");
    if (ResourceRef<ImageResource>("image.ui.tile_shadow"))
        rotor->SetTileShadow("image.ui.tile_shadow", 0, 15, 236, 16);
    else
        LogMissing("image.ui.tile_shadow");
    // The callback holds a plain pointer to the dashboard, which must therefore be alive whenever
    // the rotor calls it.
    DashboardUI* owner = &ui;
    const RotorWidget::TagCreator creator = [owner](const nb::string& description, Widget* parent)
    { return owner->CreateTagWidget(description, parent); };
    for (const PromoConfig::RotorElement& element : config.GetRotorElements())
    {
        if (cancellation.IsCancelled())
            return false;
        // The tile goes in before its tags, which are tied to it by the same element id.
        rotor->AddTile(element.id, 0.1295f, 0.0f, 0.128f, 0.161f, element.categories);
        for (const picojson::object& tag : element.tags)
        {
            if (cancellation.IsCancelled())
                return false;
            rotor->AddTagDescriptor(element.id, picojson::value(tag), creator);
        }
    }
    return true;
}

// The rotor's previous and next arrows, c and L being the caption block's centre and size;
// false when the build was cancelled.
bool AddRotorArrows(DashboardUI& ui, GfxContext& gfx, RotorWidget* rotor, const PointF& c, const PointF& L,
                    const CancellationToken& cancellation)
{
    // The arrows stand 15 outside the caption block and are centred, half of 68 being 34, on the
    // line between title and subtitle. With c = (396, 383) and L = (396, 38), prev spans 128 to
    // 183 beside labels that start at 198, next starts at 609, and both have y = 368.
    ButtonWidget* prev = ui.CreateButton(c.x - L.x / 2.0f - 55.0f - 15.0f, c.y + L.y / 2.0f - 34.0f, 55, 68,
                                         "ui.button.rotor_prev", rotor);
    ButtonWidget* next = ui.CreateButton(c.x + L.x / 2.0f + 15.0f, c.y + L.y / 2.0f - 34.0f, 55, 68,
                                         "ui.button.rotor_next", rotor);
    DashboardUI::GrowHitArea(prev, 20);
    DashboardUI::GrowHitArea(next, 20);
    const std::pair<ButtonWidget*, const char*> arrows[] = {{prev, "image.ui.button.rotor_prev_push"},
                                                            {next, "image.ui.button.rotor_next_push"}};
    for (const auto& [arrow, name] : arrows)
    {
        if (cancellation.IsCancelled())
            return false;
        std::shared_ptr<GfxImage> highlight = gfx.GetImage(name);
        // Without its highlight the arrow keeps the states CreateButton gave it. The image is
        // looked up before the arrow is tested, so a missing one is logged even when the button
        // does not exist.
        if (!highlight)
        {
            LogMissing(name);
            continue;
        }
        if (arrow == nullptr)
            continue;
        // The picture loaded above serves as the hover state, while the pushed state is an empty
        // container of the arrow's size.
        arrow->SetPushedImage(ui.CreateContainer(0, 0, 55, 68, nullptr));
        // Attached by SetHoverImage, which makes it the button's child.
        arrow->SetHoverImage(ui.CreateImage(0, 0, 55, 68, highlight, nullptr));
        arrow->SetHoverColor(Color::White);
        arrow->SetHoverOverlay(true);
    }
    return true;
}

// The rotor's title and subtitle labels (text scale s) and, with the featured tile, the
// "more games" caption above it.
void AddRotorCaptions(DashboardUI& ui, RotorWidget* rotor, const PointF& c, const PointF& L, float s,
                      const std::shared_ptr<GfxFont>& font, bool showAll)
{
    // The subtitle starts where the title ends: with c.y = 383 and L.y = 38 they cover 364 to 402
    // and 402 to 440. Neither gets a text here; both are handed to the rotor.
    LabelWidget* titleLabel = ui.CreateLabel(c.x - L.x / 2.0f, c.y - L.y / 2.0f, L.x, L.y, font, rotor);
    titleLabel->SetTextStyle(Style(Color(0xFF2EC2F8), 25.0f * s));
    titleLabel->SetShadow(0.5f, PointF{0, 2.5f}, Color(0x80000000));
    rotor->SetTitleLabel(titleLabel);
    LabelWidget* subtitleLabel = ui.CreateLabel(c.x - L.x / 2.0f, c.y + L.y / 2.0f, L.x, L.y, font, rotor);
    subtitleLabel->SetTextStyle(Style(Color(0xFFD2FEF9), 25.0f * s));
    subtitleLabel->SetShadow(0.5f, PointF{0, 2.5f}, Color(0x80000000));
    rotor->SetSubtitleLabel(subtitleLabel);
    // Positioned relative to the subtitle: 400 wide, so starting 200 left of its middle, and 15
    // below it.
    ui.CreateImage(subtitleLabel->GetWidth() / 2.0f - 200.0f, subtitleLabel->GetHeight() + 15.0f, 400, 16,
                   "image.ui.tile_shadow", subtitleLabel);
    if (showAll)
    {
        // Centred over the rotor, half of 208 being 104. The negative y puts it above the rotor's
        // top edge, from -83 to -25.
        LabelWidget* more = ui.CreateLabel(rotor->GetWidth() / 2.0f - 104.0f, -83, 208, 58, font, rotor);
        more->SetText(TextOrKey("text.category.more-games"));
        more->SetTextStyle(Style(Color::White, 30));
        more->SetShadow(0.5f, PointF{0, 1.5f}, Color(0x80000000));
    }
}
} // namespace

// Pieces are attached to a detached root, so nothing is visible until the finished page is
// returned. A false from a helper ends the build, and the guard then deletes what exists. Null can
// mean missing input, a missing background image or cancellation; the caller cannot tell which
// from the result.
Widget* DashboardUI::BuildPage(const std::shared_ptr<const PromoContext>& context, const RectF& V,
                               bool showAll, const CancellationToken& cancellation)
{
    GfxContext* gfx = GetContext();
    if (!context || context->GetConfig() == nullptr || gfx == nullptr)
        return nullptr;
    const PromoConfig& config = *context->GetConfig();
    const PointF design = GetDesignSize();
    const float W = design.x;
    const float H = design.y;
    const float right = V.x + V.width;
    auto cancelled = [&cancellation]() { return cancellation.IsCancelled(); };

    // 1. Root and font.
    if (cancelled())
        return nullptr;
    PageGuard page;
    page.root = CreateContainer(0, 0, W, H, nullptr);
    Widget* root = page.root;
    std::shared_ptr<GfxFont> font = gfx->GetFont("font.default");
    // Logged but not fatal: the empty pointer is passed on to the labels and the page is still
    // built.
    if (!font)
        nbprv::LogError(__FILE__, __LINE__, kFunction, 0, "Dashboard: Missing resource: font.default");

    // 2. Background.
    if (cancelled() || !AddBackground(*this, *gfx, root, W, H))
        return nullptr;

    // 3. Header.
    if (cancelled())
        return nullptr;
    Widget* header = CreateContainer(V.x, 0, V.width, 60, root);
    const float x0 = AddHeaderOverlap(*this, *gfx, header, V);

    // 4. Close button.
    if (cancelled())
        return nullptr;
    // Flush with the right edge of the visible area. Null when its image is missing, and the page
    // then goes without a close button.
    if (ButtonWidget* close = CreateButton(right - 90, V.y, 90, 91, "ui.button.close", root))
        GrowHitArea(close, 20);

    // 5. Category strip.
    if (cancelled())
        return nullptr;
    const std::vector<PromoConfig::RotorCategory>& categories = config.GetRotorCategories();
    if (!AddCategoryStrip(*this, *gfx, header, categories, x0, font, cancellation))
        return nullptr;

    // 6. Footer, with the newsletter banner.
    if (cancelled() || !AddFooter(*this, root, V, W, cancellation))
        return nullptr;

    // 7. Featured tile.
    const float tx = V.x + std::max(15.0f, 100.0f - V.x);
    // tx keeps the tile at 100 until the visible area starts beyond 85, and from there 15 inside
    // it: V.x = 0 or 40 gives 100, V.x = 90 gives 105.
    if (showAll && !AddFeaturedTile(*this, *gfx, root, tx, font, cancellation))
        return nullptr;

    // 8. Rotor.
    if (cancelled())
        return nullptr;
    const RectF R = RotorArea(V, tx, showAll);
    RotorWidget* rotor = CreateRotor(R.x, R.y, R.width, R.height, root);
    rotor->SetSideCount(3);
    if (!showAll)
    {
        // The more-games rotor is widened to the full design width, and the insets take up what
        // was added: 1366 - 1216 = 150 gives 75 on either side. R itself is left alone because the
        // ornaments below are still computed from it.
        const float d = W - rotor->GetWidth();
        if (d > 0.0f)
        {
            rotor->SetPosition(0, rotor->GetPosition().y);
            rotor->SetSize(W, rotor->GetHeight());
            rotor->SetInsets(d / 2.0f, 0, d / 2.0f, 0);
        }
    }
    if (cancelled() || !AddRotorTiles(*this, rotor, config, cancellation))
        return nullptr;
    // Follows the tiles, whose categories it selects from. The threshold matches the strip's:
    // without a strip no category is chosen.
    if (categories.size() >= 2)
        rotor->ShowCategory(categories.front().id);
    if (cancelled())
        return nullptr;
    Client* client = GetClient();
    // The callback captures this, so it must not be called once the dashboard is gone. Without a
    // client or promo client no listener is added and the page is built all the same.
    if (client != nullptr && client->GetPromoClient())
        client->GetPromoClient()->AddContextListener(this, [this]() { ReloadTilesOnMainThread(); });
    const float s = showAll ? 1.0f : 1.2f;
    rotor->SetSpacing(1.05f);

    // Ornaments, from R before any widening.
    if (cancelled())
        return nullptr;
    // c lies 53 below the rotor's own height, so the captions sit under its tiles. R of 792 by 330
    // gives c = (396, 383) and L = (396, 38); R of 1216 by 440 with s = 1.2 gives c = (608, 493)
    // and L = (608, 45.6).
    const PointF c{R.width / 2.0f, R.height + 53.0f};
    const PointF L{R.width / 2.0f, 38.0f * s};
    if (!AddRotorArrows(*this, *gfx, rotor, c, L, cancellation) || cancelled())
        return nullptr;
    AddRotorCaptions(*this, rotor, c, L, s, font, showAll);
    if (cancelled())
        return nullptr;
    // No early return can follow, so the guard gives up the page here.
    return page.Release();
}
} // namespace nbx
