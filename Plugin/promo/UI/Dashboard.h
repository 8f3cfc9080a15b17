#pragma once
// The promotion page the game shows as its page of more games, in two forms: the dashboard (a
// featured tile beside the rotor) and the more-games screen (a wider rotor, no featured tile).
// Attaching shows a loading screen at once and builds the page on a background task; the next
// frame after the build adopts the finished page in one atomic hand-over. Buttons are handled by
// name and reported to the game's event handler. Tag badges on the rotor's tiles are built from
// JSON widget descriptions. Main thread, except the build.
#include <atomic>
#include <memory>

#include <picojson.h>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/CancellationToken.h"
#include "Plugin/kernel/Threading/Task.h"
#include "Plugin/promo/UI/GfxTypes.h"
#include "Plugin/promo/UI/UI.h"

namespace nbx
{
class ButtonWidget;
class ColorWidget;
class GfxFont;
class GfxImage;
class ImageWidget;
class JsonReader;
class LabelWidget;
class ProgressWidget;
class PromoContext;
class RotorWidget;
class Widget;

class DashboardUI : public UI
{
public:
    static constexpr float kDesignWidth = 1366.0f;
    static constexpr float kDesignHeight = 768.0f;

    // Empty when the UI base cannot be initialised over the display.
    static std::shared_ptr<DashboardUI> Create(IDisplay* display, bool moreGames);

    DashboardUI() = default;
    ~DashboardUI() override;

    // The base class's one-argument form stays callable beside this one.
    using UI::Initialize;
    bool Initialize(IDisplay* display, bool moreGames);
    bool Render(float uiTime, float frameTime) override;
    bool LoadResources() override;
    void ReleaseResources() override;

    void OnButtonClick(ButtonWidget* button);
    void OnLinkButtonClick(ButtonWidget* button);

    // Tag widgets from their JSON description text; null when the text does not parse or any
    // part of the description cannot be built (nothing of it stays attached to the parent).
    Widget* CreateTagWidget(const nb::string& description, Widget* parent);
    Widget* CreateWidgetFromJson(JsonReader& reader, const picojson::value& description, Widget* parent);

    // --- widget builders: each attaches its widget to parent (none: detached) ---
    Widget* CreateContainer(float x, float y, float w, float h, Widget* parent);
    ImageWidget* CreateImage(float x, float y, float w, float h, std::shared_ptr<GfxImage> image,
                             Widget* parent);
    ImageWidget* CreateImage(float x, float y, float w, float h, const nb::string& name, Widget* parent);
    ImageWidget* CreateImage(float x, float y, const nb::string& name, Widget* parent);
    LabelWidget* CreateLabel(float x, float y, float w, float h, std::shared_ptr<GfxFont> font,
                             Widget* parent);
    RotorWidget* CreateRotor(float x, float y, float w, float h, Widget* parent);
    ColorWidget* CreateColorRect(float x, float y, float w, float h, Color color, Widget* parent);
    ProgressWidget* CreateProgress(float x, float y, float w, float h, const nb::string& name,
                                   Widget* parent);
    ButtonWidget* CreateButton(float x, float y, float w, float h, const nb::string& name, Widget* normal,
                               Widget* pushed, Widget* hover, Widget* parent);
    ButtonWidget* CreateButton(float x, float y, float w, float h, const nb::string& name,
                               std::shared_ptr<GfxImage> normal, std::shared_ptr<GfxImage> pushed,
                               std::shared_ptr<GfxImage> hover, Widget* parent);
    // Null when the image "image." + name is missing.
    ButtonWidget* CreateButton(float x, float y, float w, float h, const nb::string& name, Widget* parent);
    // Null when the link "link." + linkName is missing (except for the newsletter button) or the
    // button's image is.
    ButtonWidget* CreateSocialButton(float x, float y, float w, float h, const nb::string& name,
                                     const nb::string& linkName, Widget* parent);
    static void GrowHitArea(Widget* widget, float margin);

    // The page for the given visible area; null when a required resource is missing, there is
    // no promotion context or the build was cancelled.
    Widget* BuildPage(const std::shared_ptr<const PromoContext>& context, const RectF& visible, bool showAll,
                      const CancellationToken& cancellation = CancellationToken());

    bool IsMoreGames() const { return m_MoreGames; }
    RotorWidget* GetRotor() const { return m_Rotor; }
    bool HasPendingPage() const { return m_PendingPage.load() != nullptr; }
    // Waits until the current build has ended (tests and benchmarks).
    void WaitForBuild() const { m_BuildTask.Wait(); }

private:
    struct PendingPage
    {
        Widget* root = nullptr;
        RotorWidget* rotor = nullptr;
    };

    bool BuildLoadingScreen(Widget* root, const RectF& visible);
    bool RunBuild(const RectF& visible, bool showAll, const CancellationToken& cancellation);
    void DeletePendingPage();
    void ReloadTilesOnMainThread();

    bool m_MoreGames = false;
    CancellationToken m_Cancellation;
    Task<bool> m_BuildTask{CancellationToken()};
    // A finished page handed from the build to the next Render by one atomic exchange.
    std::atomic<PendingPage*> m_PendingPage{nullptr};
    // Set on the main thread when the page is adopted, cleared by ReleaseResources.
    RotorWidget* m_Rotor = nullptr;
};
} // namespace nbx
