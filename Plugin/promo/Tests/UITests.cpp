#include "Plugin/promo/UI/UI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Plugin/promo/Client.h"
#include "Plugin/promo/LibraryEntryPoints.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Tests/Support/DrawRecorder.h"
#include "Plugin/promo/Tests/Support/RecordingDisplay.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/UIHost.h"
#include "Plugin/promo/UI/Widgets/Widget.h"
#include "Plugin/promo/ZelvaDelegates.h"
#include "Plugin/promo/ZelvaDisplay.h"
#include "Plugin/promo/ZelvaEventHandlers.h"

namespace
{
using nbtest::DrawRecorder;
using nbtest::RecordedCall;

// Remembers the times of each frame it renders.
class TimedUI : public nbx::UI
{
public:
    bool Render(float uiTime, float frameTime) override
    {
        frames.emplace_back(uiTime, frameTime);
        return nbx::UI::Render(uiTime, frameTime);
    }
    bool LoadResources() override
    {
        ++loads;
        return failLoad ? false : nbx::UI::LoadResources();
    }
    void ReleaseResources() override { ++releases; }

    std::vector<std::pair<float, float>> frames;
    int loads = 0;
    int releases = 0;
    bool failLoad = false;
};

// A widget that takes the pointer and remembers what reached it.
class Pad : public nbx::Widget
{
public:
    explicit Pad(nbx::UI* ui) : nbx::Widget(ui) { SetFlag(kInteractive, true); }
    bool OnPointer(const nbx::PointF& local, int32_t, int32_t action, int32_t) override
    {
        events.push_back(action == 0 ? "press" : "release");
        last = local;
        return true;
    }
    bool OnPointerMove(const nbx::PointF& local) override
    {
        events.push_back("move");
        last = local;
        return true;
    }
    std::vector<std::string> events;
    nbx::PointF last;
};

TEST(UILayout, TheDesignAreaKeepsItsHeightOnNarrowerScreens)
{
    struct Case
    {
        int width, height;
        float sx, sy;
        float visibleX, visibleWidth;
    };
    const Case cases[] = {
        {1024, 768, 1.0f, 1.0f, 171.0f, 1024.0f},
        {1920, 1080, 1.40625f, 1.40625f, 0.333f, 1365.333f},
        {2560, 1080, 1.87409f, 1.40625f, 0.0f, 1366.0f},
        {1366, 768, 1.0f, 1.0f, 0.0f, 1366.0f},
        {800, 0, 0.0f, 0.0f, 299.0f, 768.0f}, // no height: screen aspect 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        nbtest::RecordingDisplay display;
        display.viewport = nbx::Rect{0, 0, c.width, c.height};
        nbx::UI ui;
        ASSERT_TRUE(ui.Initialize(&display));
        ui.SetDesignSize(1366, 768);
        ui.UpdateLayout();
        const nbx::AffineTransform& toScreen = ui.GetDesignToScreen();
        EXPECT_NEAR(toScreen.a, c.sx, 1e-4f) << c.width << "x" << c.height;
        EXPECT_NEAR(toScreen.d, c.sy, 1e-4f) << c.width << "x" << c.height;
        EXPECT_NEAR(ui.GetVisibleArea().x, c.visibleX, 1e-3f) << c.width;
        EXPECT_NEAR(ui.GetVisibleArea().width, c.visibleWidth, 1e-3f) << c.width;
        EXPECT_EQ(ui.GetVisibleArea().y, 0.0f);
        EXPECT_EQ(ui.GetVisibleArea().height, 768.0f);
    }

    nbtest::RecordingDisplay display;
    display.viewport = nbx::Rect{0, 0, 1024, 768};
    nbx::UI ui;
    ASSERT_TRUE(ui.Initialize(&display));
    ui.SetDesignSize(1366, 768);
    ui.UpdateLayout();
    const nbx::PointF origin = ui.GetScreenToDesign().Apply(nbx::PointF{0, 0});
    EXPECT_NEAR(origin.x, 171.0f, 1e-3f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-3f);
    const nbx::PointF corner = ui.GetDesignToScreen().Apply(nbx::PointF{1195, 768});
    EXPECT_NEAR(corner.x, 1024.0f, 1e-2f);
    EXPECT_NEAR(corner.y, 768.0f, 1e-3f);
    EXPECT_FALSE(nbx::UI().Initialize(nullptr));
}

// A started client with a hosted UI, drawing through the library's display and the recording
// delegates.
class HostedUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        void* slots[nbx::ZelvaDelegates::kSlotCount] = {};
        DrawRecorder::Get().Reset();
        DrawRecorder::Get().Fill(slots);
        nbx::ZelvaDelegates::Set(slots);
        client = nbx::Client::Create("game", "en");
        ASSERT_NE(client, nullptr);
        ui = std::make_shared<TimedUI>();
        ASSERT_TRUE(ui->Initialize(&display));
        ui->SetDesignSize(1366, 768);
        handle = client->HostUI(ui);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override
    {
        nbx::Client::Destroy();
        nbx::Update(); // drains what the test left queued
    }

    size_t Dismissals() const { return DrawRecorder::Get().Count(RecordedCall::kDismissed); }

    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered{&host};
    nbx::ZelvaDisplay display;
    nbx::ZelvaUIEventHandler handler;
    nbx::Client* client = nullptr;
    std::shared_ptr<TimedUI> ui;
    nbx::IUI* handle = nullptr;
};

TEST_F(HostedUITest, ADismissalIsDeliveredOnceAtTheNextUpdate)
{
    EXPECT_EQ(ui->loads, 1);
    handle->SetEventHandler(&handler);
    EXPECT_EQ(handle->GetEventHandler(), &handler);
    handle->Dismiss();
    handle->Dismiss();
    EXPECT_EQ(handle->Render(), 0);
    EXPECT_EQ(Dismissals(), 0u);
    nbx::Update();
    ASSERT_EQ(Dismissals(), 1u);
    for (const RecordedCall& call : DrawRecorder::Get().calls)
        if (call.kind == RecordedCall::kDismissed)
            EXPECT_EQ(call.handler, &handler);
    // Nothing more without a new request.
    handle->Render();
    nbx::Update();
    EXPECT_EQ(Dismissals(), 1u);
}

TEST_F(HostedUITest, TheHandlerIsTheOneSetWhenTheQueueRuns)
{
    // No handler at Render, one set before the queue runs: it is notified.
    handle->Dismiss();
    handle->Render();
    handle->SetEventHandler(&handler);
    nbx::Update();
    EXPECT_EQ(Dismissals(), 1u);
    // An invisible UI still posts the notification, without rendering.
    handle->SetVisible(false);
    EXPECT_FALSE(handle->IsVisible());
    const size_t frames = ui->frames.size();
    handle->Dismiss();
    handle->Render();
    nbx::Update();
    EXPECT_EQ(Dismissals(), 2u);
    EXPECT_EQ(ui->frames.size(), frames);
}

TEST_F(HostedUITest, AReleasedUINotifiesNobody)
{
    handle->SetEventHandler(&handler);
    handle->Dismiss();
    handle->Render();
    std::weak_ptr<TimedUI> weak = ui;
    ui.reset();
    client->ReleaseUI(handle);
    EXPECT_TRUE(weak.expired());
    nbx::Update();
    EXPECT_EQ(Dismissals(), 0u);
}

TEST_F(HostedUITest, ReleasingTheHandleReleasesTheResources)
{
    EXPECT_EQ(client->HostUI(std::make_shared<TimedUI>()), nullptr); // one UI at a time
    client->ReleaseUI(reinterpret_cast<nbx::IUI*>(&handler));        // not its handle
    EXPECT_EQ(ui->releases, 0);
    client->ReleaseUI(handle);
    EXPECT_EQ(ui->releases, 1);
    EXPECT_EQ(ui->GetContext(), nullptr);
    // A UI that cannot load its resources gets no handle and has released them.
    auto failing = std::make_shared<TimedUI>();
    failing->failLoad = true;
    ASSERT_TRUE(failing->Initialize(&display));
    EXPECT_EQ(client->HostUI(failing), nullptr);
    EXPECT_EQ(failing->releases, 1);
}

TEST_F(HostedUITest, TheFrameClockStartsAtZeroAndSkipsPauses)
{
    handle->Render();
    ASSERT_EQ(ui->frames.size(), 1u);
    EXPECT_EQ(ui->frames[0].first, 0.0f);
    EXPECT_EQ(ui->frames[0].second, 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    handle->Render();
    const float before = ui->frames[1].first;
    EXPECT_GE(before, 0.05f);
    EXPECT_NEAR(ui->frames[1].second, before, 1e-4f);
    nbx::Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    handle->Render();
    EXPECT_EQ(ui->frames[2].second, 0.0f); // frames while paused have no frame time
    EXPECT_EQ(ui->frames[2].first, before);
    nbx::Resume();
    handle->Render();
    EXPECT_GE(ui->frames[3].first, before);
    EXPECT_LT(ui->frames[3].first, before + 0.2f); // the pause does not count
    EXPECT_LT(ui->frames[3].second, 0.2f);
}

TEST_F(HostedUITest, PointerInputIsCapturedByThePressedWidget)
{
    Pad* pad = new Pad(ui.get());
    pad->SetRect(100, 100, 200, 100);
    nbx::Widget* root = new nbx::Widget(ui.get());
    root->SetRect(0, 0, 1366, 768);
    pad->SetParent(root);
    ui->SetRoot(root, true);
    EXPECT_FALSE(handle->OnKey(1, 1));
    EXPECT_FALSE(handle->OnChar('a'));
    // Button 1 is not handled and captures nothing.
    EXPECT_FALSE(handle->OnPointer(150, 150, 1, 0, 0));
    EXPECT_EQ(ui->GetCapturedWidget(), nullptr);
    // A press outside every widget is not handled.
    EXPECT_FALSE(handle->OnPointer(10, 10, 0, 0, 0));
    EXPECT_FALSE(handle->OnPointer(10, 10, 0, 1, 0));
    // Press on the pad, move outside: the move still reaches it; the release clears the capture.
    EXPECT_TRUE(handle->OnPointer(150, 120, 0, 0, 1));
    EXPECT_EQ(ui->GetCapturedWidget(), pad);
    EXPECT_EQ(ui->GetPointerDevice(), 2);
    EXPECT_NEAR(pad->last.x, 50.0f, 1e-3f);
    EXPECT_NEAR(pad->last.y, 20.0f, 1e-3f);
    EXPECT_TRUE(handle->OnPointerMove(600, 600));
    EXPECT_EQ(ui->GetHoveredWidget(), nullptr);
    EXPECT_TRUE(handle->OnPointer(600, 600, 0, 1, 1));
    EXPECT_EQ(ui->GetCapturedWidget(), nullptr);
    EXPECT_EQ(pad->events, (std::vector<std::string>{"press", "move", "release"}));
    EXPECT_FALSE(handle->OnPointerMove(150, 150)); // nothing captured
    EXPECT_EQ(ui->GetHoveredWidget(), pad);
    // Setting the same root keeps the hovered widget.
    ui->SetRoot(root, true);
    EXPECT_EQ(ui->GetHoveredWidget(), pad);
}
} // namespace
