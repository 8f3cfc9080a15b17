/*
 * Shows a loading screen while a task builds the real page. LoadResources installs the loading
 * screen and starts the task, RunBuild leaves the finished widget tree in m_PendingPage, and
 * Render picks it up and makes it the root. That pointer is the handover between the two sides and
 * is only moved by exchange, so whoever takes a page out owns it. Teardown must cancel and wait
 * for the task before it deletes an unclaimed page. Clicks are routed by button name, and the
 * Create methods assemble the widgets.
 */
#include "Plugin/promo/UI/Dashboard.h"

#include <cstring>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Platform/Shell.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/Subscriptions/ISubscription.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"
#include "Plugin/promo/UI/Widgets/Rotor.h"

namespace nbx
{
namespace
{
const char* const kCategoryPrefix = "ui.category.";

void LogMissing(const char* function, const nb::string& name)
{
    nbprv::LogError(__FILE__, __LINE__, function, 0, "Dashboard: Missing resource: %s", name.c_str());
}
} // namespace

// The dashboard has to be owned by a shared_ptr, because ReloadTilesOnMainThread and the dismissal
// notice take weak references to it. Returns null when Initialize fails, which it does for a null
// display.
std::shared_ptr<DashboardUI> DashboardUI::Create(IDisplay* display, bool moreGames)
{
    auto dashboard = std::make_shared<DashboardUI>();
    if (!dashboard->Initialize(display, moreGames))
        return nullptr;
    return dashboard;
}

DashboardUI::~DashboardUI()
{
    // A build still running must not store into a destroyed dashboard.
    m_Cancellation.CancelAndWait();
    m_BuildTask.Wait();
    // After the wait no build can publish another page, so this frees the last one that no frame
    // has taken.
    DeletePendingPage();
}

bool DashboardUI::Initialize(IDisplay* display, bool moreGames)
{
    if (!BaseUI::Initialize(display))
        return false;
    m_MoreGames = moreGames;
    SetDesignSize(kDesignWidth, kDesignHeight);
    return true;
}

void DashboardUI::DeletePendingPage()
{
    // The exchange takes the page in one step, so it cannot be both shown by Render and deleted
    // here. The root is deleted separately because PendingPage does not own it; Render relies on
    // that when it deletes only the page.
    PendingPage* page = m_PendingPage.exchange(nullptr);
    if (page != nullptr)
    {
        delete page->root;
        delete page;
    }
}

bool DashboardUI::LoadResources()
{
    if (!GetCurrentResources())
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::DashboardUI::LoadResources", 0,
                        "Dashboard: Resources are not available.");
        return false;
    }
    const bool showAll = !m_MoreGames;
    if (!UI::LoadResources())
        return false;
    const RectF visible = GetVisibleArea();
    const PointF design = GetDesignSize();
    Widget* root = CreateContainer(0, 0, design.x, design.y, nullptr);
    SetRoot(root, true);
    if (!BuildLoadingScreen(root, visible))
        return false;
    // Each load gets its own token, which goes to the task and, through RunBuild, to BuildPage.
    m_Cancellation = CancellationToken();
    const CancellationToken token = m_Cancellation;
    // The visible area, the flag and the token are captured by value, so the task does not depend
    // on the locals of this call. It does use the dashboard itself, which is why teardown waits
    // for it.
    m_BuildTask =
        Task<bool>([this, visible, showAll, token]() { return RunBuild(visible, showAll, token); }, token);
    return true;
}

bool DashboardUI::BuildLoadingScreen(Widget* root, const RectF& visible)
{
    const PointF design = GetDesignSize();
    ColorWidget* backdrop = CreateColorRect(0, 0, design.x, design.y, Color::Black, root);
    GfxContext* context = GetContext();
    std::shared_ptr<GfxImage> logo =
        context != nullptr ? context->GetImage("image.crosspromo.hb_horizontal_logo") : nullptr;
    // Here a missing logo fails the whole load, whereas CreateImage by name only logs a missing
    // image and still returns a widget.
    if (!logo)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::DashboardUI::BuildLoadingScreen", 0,
                        "Dashboard: Missing resource: image.crosspromo.hb_horizontal_logo");
        return false;
    }
    // Both pictures hang on the lower right corner of the visible area. For an area of 1024 x 768
    // at the origin, the progress covers x 949 to 1005 and y 693 to 749, and the logo x 599 to 925
    // and y 689 to 753, so both are centred on y 721.
    const float right = visible.x + visible.width;
    const float bottom = visible.y + visible.height;
    CreateProgress(right - 75, bottom - 75, 56, 56, "image.crosspromo.progress", backdrop);
    CreateImage(right - 425, bottom - 79, 326, 64, logo, backdrop);
    return true;
}

bool DashboardUI::RunBuild(const RectF& visible, bool showAll, const CancellationToken& cancellation)
{
    // Holding the shared pointer keeps the context alive for the whole build, even if another one
    // is published meanwhile.
    std::shared_ptr<const PromoContext> context = GetCurrentResources();
    Widget* root = BuildPage(context, visible, showAll, cancellation);
    // With no page built nothing is published, and the loading screen stays the root.
    if (root == nullptr)
        return true;
    RotorWidget* rotor = nullptr;
    // Only direct children of the root are searched, and the last rotor found wins. Without one
    // the pointer stays null, which the users of m_Rotor check for.
    for (Widget* child : root->GetChildren())
        if (RotorWidget* found = dynamic_cast<RotorWidget*>(child))
            rotor = found;
    PendingPage* page = new PendingPage{root, rotor};
    // Publishing comes last: from here on a frame may take the page and change or delete its
    // widgets, so the task must not touch the tree again.
    PendingPage* previous = m_PendingPage.exchange(page);
    if (previous != nullptr)
    {
        // This page was never taken by a frame, so nobody else holds its widgets.
        delete previous->root;
        delete previous;
    }
    return true;
}

bool DashboardUI::Render(float uiTime, float frameTime)
{
    if (!UI::Render(uiTime, frameTime))
        return false;
    // The page is taken after the base has rendered, so it is first drawn by the next frame. If
    // the base's Render fails, the page stays pending.
    PendingPage* page = m_PendingPage.exchange(nullptr);
    if (page != nullptr)
    {
        m_Rotor = page->rotor;
        SetRoot(page->root, true);
        // Only the carrier is deleted; its widget tree is now the UI's root.
        delete page;
    }
    return true;
}

void DashboardUI::ReleaseResources()
{
    m_Cancellation.Cancel();
    m_Cancellation.CancelAndWait();
    // The build must have ended before the pending page is deleted and the resources are released,
    // or it could publish a new page afterwards or still be using them.
    m_BuildTask.Wait();
    m_Cancellation = CancellationToken();
    DeletePendingPage();
    UI::ReleaseResources();
    Client* client = GetClient();
    if (client != nullptr && client->GetPromoClient())
        client->GetPromoClient()->RemoveContextListener(this);
    // The rotor is part of the widget tree, so the pointer is cleared before the root is dropped.
    // Clicks and posted reloads test it for null.
    m_Rotor = nullptr;
    SetRoot(nullptr, true);
}

void DashboardUI::ReloadTilesOnMainThread()
{
    // The listener runs on whatever thread publishes the context: the reload is posted to the
    // main thread, where the rotor is drawn and deleted, and finds the dashboard only while it
    // lives.
    std::weak_ptr<BaseUI> weak = weak_from_this();
    nbprv::Internal::Dispatch(
        [weak]()
        {
            std::shared_ptr<BaseUI> alive = weak.lock();
            if (!alive)
                return;
            // The cast holds because the weak pointer was taken from this very dashboard.
            DashboardUI* dashboard = static_cast<DashboardUI*>(alive.get());
            // The rotor is null until a built page has been taken and again after a release; a
            // reload arriving then is dropped.
            if (dashboard->m_Rotor != nullptr)
                dashboard->m_Rotor->ReloadTiles();
        });
}

// Click handler of the named buttons. It carries out the action the name stands for, if there is
// one, and then passes the name on to the game's handler, so names unknown here still reach the
// game. A null or unnamed button is ignored.
void DashboardUI::OnButtonClick(ButtonWidget* button)
{
    const nb::string name = button != nullptr ? button->GetName() : nb::string();
    if (name.empty())
        return;
    if (name == "ui.button.rotor_prev")
    {
        if (m_Rotor != nullptr)
            m_Rotor->Previous();
    }
    else if (name == "ui.button.rotor_next")
    {
        if (m_Rotor != nullptr)
            m_Rotor->Next();
    }
    else if (name == "newsletter")
    {
        Client* client = GetClient();
        if (client != nullptr && client->GetNewsletter() != nullptr)
            client->GetNewsletter()->Send();
    }
    else if (name.size() > std::strlen(kCategoryPrefix) &&
             name.compare(0, std::strlen(kCategoryPrefix), kCategoryPrefix) == 0)
    {
        // The prefix has 12 characters, so "ui.category.puzzle" shows the category "puzzle". The
        // strict size test above keeps the bare prefix from asking for an empty category.
        if (m_Rotor != nullptr)
            m_Rotor->ShowCategory(name.substr(std::strlen(kCategoryPrefix)));
    }
    nbprv::LogTrace(__FILE__, __LINE__, "nbx::DashboardUI::OnButtonClick", 0, "Dashboard: OnClick(\"%s\")",
                    name.c_str());
    NotifyButtonClicked(name.c_str());
}

// Click handler of the buttons made by CreateSocialButton, whose name is a link name. Unlike
// OnButtonClick it does not notify the game's handler.
void DashboardUI::OnLinkButtonClick(ButtonWidget* button)
{
    const nb::string name = button != nullptr ? button->GetName() : nb::string();
    if (name.empty())
        return;
    if (name == "newsletter")
    {
        Client* client = GetClient();
        if (client != nullptr && client->GetNewsletter() != nullptr)
            client->GetNewsletter()->Send();
        return;
    }
    // A button named "forum" opens the address of the resource "link.forum"; if there is no such
    // link the click does nothing.
    ResourceRef<LinkResource> link("link." + name);
    if (link)
        nbprv::Internal::OpenUrl(link->GetUri().ToString(), false);
}

// --- widget builders -----------------------------------------------------------------------------
Widget* DashboardUI::CreateContainer(float x, float y, float w, float h, Widget* parent)
{
    // A null parent is allowed: the loading screen's root is made that way.
    Widget* widget = new Widget(this);
    widget->SetParent(parent);
    widget->SetRect(x, y, w, h);
    return widget;
}

ImageWidget* DashboardUI::CreateImage(float x, float y, float w, float h, std::shared_ptr<GfxImage> image,
                                      Widget* parent)
{
    ImageWidget* widget = new ImageWidget(this);
    widget->SetParent(parent);
    widget->SetRect(x, y, w, h);
    widget->SetImage(std::move(image));
    return widget;
}

ImageWidget* DashboardUI::CreateImage(float x, float y, float w, float h, const nb::string& name,
                                      Widget* parent)
{
    GfxContext* context = GetContext();
    std::shared_ptr<GfxImage> image = context != nullptr ? context->GetImage(name) : nullptr;
    // A missing image is logged but the widget is still made, so the caller gets a non-null result
    // and the layout keeps its place.
    if (!image)
        LogMissing("nbx::DashboardUI::CreateImage", name);
    return CreateImage(x, y, w, h, std::move(image), parent);
}

ImageWidget* DashboardUI::CreateImage(float x, float y, const nb::string& name, Widget* parent)
{
    GfxContext* context = GetContext();
    std::shared_ptr<GfxImage> image = context != nullptr ? context->GetImage(name) : nullptr;
    if (!image)
        LogMissing("nbx::DashboardUI::CreateImage", name);
    // The size is read before the image is moved into the call below. A missing image gives a 1 x
    // 1 widget.
    const float w = image ? float(image->GetWidth()) : 1.0f;
    const float h = image ? float(image->GetHeight()) : 1.0f;
    return CreateImage(x, y, w, h, std::move(image), parent);
}

LabelWidget* DashboardUI::CreateLabel(float x, float y, float w, float h, std::shared_ptr<GfxFont> font,
                                      Widget* parent)
{
    LabelWidget* widget = new LabelWidget(this);
    widget->SetParent(parent);
    widget->SetRect(x, y, w, h);
    widget->SetFont(std::move(font));
    return widget;
}

RotorWidget* DashboardUI::CreateRotor(float x, float y, float w, float h, Widget* parent)
{
    RotorWidget* widget = new RotorWidget(this);
    widget->SetParent(parent);
    widget->SetRect(x, y, w, h);
    return widget;
}

ColorWidget* DashboardUI::CreateColorRect(float x, float y, float w, float h, Color color, Widget* parent)
{
    ColorWidget* widget = new ColorWidget(this);
    widget->SetParent(parent);
    widget->SetRect(x, y, w, h);
    widget->SetColor(color);
    return widget;
}

ProgressWidget* DashboardUI::CreateProgress(float x, float y, float w, float h, const nb::string& name,
                                            Widget* parent)
{
    ProgressWidget* widget = new ProgressWidget(this);
    widget->SetParent(parent);
    widget->SetRect(x, y, w, h);
    GfxContext* context = GetContext();
    std::shared_ptr<GfxImage> image = context != nullptr ? context->GetImage(name) : nullptr;
    if (!image)
        LogMissing("nbx::DashboardUI::CreateProgress", name);
    widget->SetImage(std::move(image));
    return widget;
}

// Joins ready-made state widgets into a button. A missing pushed or hover widget is replaced by a
// colour for that state, and a missing normal widget is simply not set. Without a name the button
// gets no click handler.
ButtonWidget* DashboardUI::CreateButton(float x, float y, float w, float h, const nb::string& name,
                                        Widget* normal, Widget* pushed, Widget* hover, Widget* parent)
{
    ButtonWidget* button = new ButtonWidget(this);
    button->SetParent(parent);
    button->SetRect(x, y, w, h);
    if (normal != nullptr)
        button->SetNormalImage(normal);
    if (pushed != nullptr)
        button->SetPushedImage(pushed);
    else
        button->SetPushedColor(Color(0xFFC0C0C0));
    if (hover != nullptr)
        button->SetHoverImage(hover);
    else
        button->SetHoverColor(Color(0xFFE0E0E0));
    if (!name.empty())
    {
        // The handler keeps a plain pointer to the dashboard, so the button must not be clicked
        // after the dashboard is gone.
        button->SetClickHandler([this](ButtonWidget* clicked) { OnButtonClick(clicked); });
        button->SetName(name);
    }
    return button;
}

ButtonWidget* DashboardUI::CreateButton(float x, float y, float w, float h, const nb::string& name,
                                        std::shared_ptr<GfxImage> normal, std::shared_ptr<GfxImage> pushed,
                                        std::shared_ptr<GfxImage> hover, Widget* parent)
{
    // The state images have no parent and sit at 0, 0 with the button's size, since they are
    // handed to the button. Missing pushed and hover images stay null instead of becoming empty
    // widgets, so that the colours are used for them.
    Widget* normalWidget = CreateImage(0, 0, w, h, std::move(normal), nullptr);
    Widget* pushedWidget = pushed ? CreateImage(0, 0, w, h, std::move(pushed), nullptr) : nullptr;
    Widget* hoverWidget = hover ? CreateImage(0, 0, w, h, std::move(hover), nullptr) : nullptr;
    return CreateButton(x, y, w, h, name, normalWidget, pushedWidget, hoverWidget, parent);
}

ButtonWidget* DashboardUI::CreateButton(float x, float y, float w, float h, const nb::string& name,
                                        Widget* parent)
{
    static const char* const kFunction = "nbx::DashboardUI::CreateButton";
    GfxContext* context = GetContext();
    if (context == nullptr)
        return nullptr;
    // The image names derive from the button's name: "ui.button.rotor_next" looks up
    // "image.ui.button.rotor_next" and the same with "_push" and "_over" added.
    std::shared_ptr<GfxImage> normal = context->GetImage("image." + name);
    std::shared_ptr<GfxImage> pushed = context->GetImage("image." + name + "_push");
    std::shared_ptr<GfxImage> hover = context->GetImage("image." + name + "_over");
    if (!normal)
        nbprv::LogError(__FILE__, __LINE__, kFunction, 0, "Dashboard: Missing resource: image.%s",
                        name.c_str());
    if (!pushed)
        nbprv::LogWarning(__FILE__, __LINE__, kFunction, 0, "Dashboard: Missing resource: image.%s.down",
                          name.c_str());
    if (!hover)
        nbprv::LogWarning(__FILE__, __LINE__, kFunction, 0, "Dashboard: Missing resource: image.%s.over",
                          name.c_str());
    // Only the normal image is indispensable. Callers have to expect null here, as well as when
    // there is no context.
    if (!normal)
        return nullptr;
    return CreateButton(x, y, w, h, name, std::move(normal), std::move(pushed), std::move(hover), parent);
}

ButtonWidget* DashboardUI::CreateSocialButton(float x, float y, float w, float h, const nb::string& name,
                                              const nb::string& linkName, Widget* parent)
{
    {
        ResourceRef<LinkResource> link("link." + linkName);
        // A button whose link does not exist is left out. The newsletter button is exempt, because
        // its click sends the newsletter and opens no link.
        if (!link && name != "ui.button.newsletter")
        {
            LogMissing("nbx::DashboardUI::CreateSocialButton", name);
            return nullptr;
        }
    }
    ButtonWidget* button = CreateButton(x, y, w, h, name, parent);
    if (button != nullptr && !linkName.empty())
    {
        // CreateButton has already installed OnButtonClick and the button's own name; both are
        // replaced, since OnLinkButtonClick looks the link up by the button's name. With an empty
        // link name the ordinary handler stays.
        button->SetClickHandler([this](ButtonWidget* clicked) { OnLinkButtonClick(clicked); });
        button->SetName(linkName);
    }
    return button;
}

// Enlarges a widget by m on each side without moving its content. At 100, 50 with size 40 x 20 and
// m = 10 it becomes 60 x 40 at 90, 40, and the insets of 10 leave the former 40 x 20 area in the
// middle. Each further call grows it again.
void DashboardUI::GrowHitArea(Widget* widget, float m)
{
    if (widget == nullptr)
        return;
    const PointF position = widget->GetPosition();
    const PointF size = widget->GetSize();
    widget->SetPosition(position.x - m, position.y - m);
    widget->SetSize(size.x + 2 * m, size.y + 2 * m);
    widget->SetInsets(m, m, m, m);
}
} // namespace nbx
