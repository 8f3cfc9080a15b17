// A whole frame drawn the way a game sees it: a test page drawn by a hosted UI through the
// library's display and the recorded delegates, replayed by the software rasteriser, written as
// a PNG into the build folder and compared with the reference kept beside the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Plugin/promo/Client.h"
#include "Plugin/promo/Tests/DrawingTestsSupport.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Tests/Support/DrawRecorder.h"
#include "Plugin/promo/Tests/Support/SoftwareRasterizer.h"
#include "Plugin/promo/UI/GfxObject.h"
#include "Plugin/promo/UI/IUI.h"
#include "Plugin/promo/UI/UI.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"
#include "Plugin/promo/ZelvaDelegates.h"
#include "Plugin/promo/ZelvaDisplay.h"

namespace
{
using nbx::Color;

// Images made in memory: a disc fading out at its rim (with alpha) and a checkerboard (without).
nbtest::Bytes DiscPng()
{
    const int n = 64;
    nbtest::Bytes pixels;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const float dx = float(x) + 0.5f - n / 2.0f, dy = float(y) + 0.5f - n / 2.0f;
            const float r = std::sqrt(dx * dx + dy * dy) / (n / 2.0f);
            const uint8_t alpha = r >= 1.0f ? 0 : uint8_t(255.0f * (1.0f - r * r));
            pixels.insert(pixels.end(), {uint8_t(255 - x * 3), uint8_t(60 + y * 3), 200, alpha});
        }
    return nbtest::MakePng(n, n, 4, pixels);
}

nbtest::Bytes CheckerPng()
{
    const int n = 32;
    nbtest::Bytes pixels;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            pixels.insert(pixels.end(),
                          {uint8_t(dark ? 40 : 230), uint8_t(dark ? 40 : 230), uint8_t(dark ? 40 : 90)});
        }
    return nbtest::MakePng(n, n, 3, pixels);
}

class TestPage : public nbx::Widget
{
public:
    TestPage(nbx::UI* ui, nbx::GfxContext* context) : nbx::Widget(ui)
    {
        font = context->GetDebugFont();
        disc =
            nbx::GfxImage::CreateFromStream(context, nbtest::StreamOf(DiscPng()), nbx::CancellationToken());
        checker = nbx::GfxImage::CreateFromStream(context, nbtest::StreamOf(CheckerPng()),
                                                  nbx::CancellationToken());
    }

    bool Draw(nbx::GfxContext& g) override
    {
        g.FillRect(nbx::RectF{0, 0, 1366, 768}, Color::FromBytes(24, 32, 64, 255));
        g.FillRect(nbx::RectF{40, 40, 600, 300}, Color::FromBytes(230, 230, 240, 255));
        g.FillRect(nbx::RectF{400, 200, 400, 300}, Color::FromBytes(220, 40, 40, 128));
        g.SetDrawMode(1);
        g.FillRect(nbx::RectF{700, 60, 200, 120}, Color::FromBytes(0, 90, 0, 255));
        g.SetDrawMode(2);
        g.DrawLine(40, 755, 1300, 712, Color::FromBytes(250, 200, 0, 255), 6.0f);
        g.DrawLine(1300, 755, 40, 712, Color::FromBytes(0, 200, 250, 255), 2.0f);

        nbx::TextStyle title;
        title.size = 40;
        title.color = Color::FromBytes(20, 20, 60, 255);
        title.align = nbx::TextStyle::kCenter | nbx::TextStyle::kTop;
        g.DrawTextInRect(font, "Test page", nbx::RectF{40, 60, 600, 60}, title);

        nbx::TextStyle body;
        body.size = 18;
        body.color = Color::FromBytes(30, 30, 30, 255);
        body.align = nbx::TextStyle::kLeft | nbx::TextStyle::kTop;
        g.DrawTextInRect(font, "Wrapped text fills the panel row by row, breaking only between words.",
                         nbx::RectF{60, 140, 540, 200}, body);

        nbx::TextStyle shadow;
        shadow.size = 30;
        shadow.blur = 4;
        shadow.color = Color::FromBytes(255, 150, 0, 255);
        shadow.align = nbx::TextStyle::kRight | nbx::TextStyle::kBaseline;
        shadow.singleLine = true;
        g.DrawText(font, "Right label", nbx::PointF{1304, 454}, shadow);
        nbx::TextStyle label = shadow;
        label.blur = 0;
        label.color = Color::FromBytes(255, 255, 255, 255);
        g.DrawText(font, "Right label", nbx::PointF{1300, 450}, label);

        g.DrawImage(disc, nbx::RectF{900, 220, 256, 256}, Color::White);
        g.DrawImage(checker, nbx::RectF{1150, 40, 128, 128}, Color::White);
        g.PushState();
        g.Translate(200, 400);
        g.Rotate(-15);
        g.Scale(3, 3);
        g.DrawImage(checker, nbx::Point{0, 0}, Color::FromBytes(255, 255, 255, 255));
        g.PopState();
        return true;
    }

    std::shared_ptr<nbx::GfxFont> font;
    std::shared_ptr<nbx::GfxImage> disc;
    std::shared_ptr<nbx::GfxImage> checker;
};

TEST(DrawingFrame, TheTestPageMatchesItsReference)
{
    nbtest::PromoTestHost host;
    host.screenWidth = 683;
    host.screenHeight = 384;
    nbtest::ScopedHost registered(&host);
    void* slots[nbx::ZelvaDelegates::kSlotCount] = {};
    nbtest::DrawRecorder& recorder = nbtest::DrawRecorder::Get();
    recorder.Reset();
    recorder.Fill(slots);
    nbx::ZelvaDelegates::Set(slots);
    nbx::ZelvaDisplay display;
    {
        nbx::Client* client = nbx::Client::Create("game", "en");
        ASSERT_NE(client, nullptr);
        auto ui = std::make_shared<nbx::UI>();
        ASSERT_TRUE(ui->Initialize(&display));
        ui->SetDesignSize(1366, 768);
        nbx::IUI* handle = client->HostUI(ui);
        ASSERT_NE(handle, nullptr);
        TestPage* page = new TestPage(ui.get(), ui->GetContext());
        ASSERT_TRUE(page->font && page->disc && page->checker);
        page->SetRect(0, 0, 1366, 768);
        // Widgets over the page: a button (a panel with a label, the checker when hovered), a
        // spinner of the disc and a fitted label with a shadow.
        auto* button = new nbx::ButtonWidget(ui.get());
        button->SetRect(60, 600, 300, 90);
        auto* face = new nbx::ColorWidget(ui.get());
        face->SetColor(Color::FromBytes(40, 140, 90, 255));
        face->SetRect(0, 0, 300, 90);
        auto* caption = new nbx::LabelWidget(ui.get());
        caption->SetRect(0, 0, 300, 90);
        caption->SetFont(page->font);
        caption->SetText("Press me");
        nbx::TextStyle captionStyle;
        captionStyle.size = 28;
        captionStyle.align = nbx::TextStyle::kCenter | nbx::TextStyle::kMiddle;
        caption->SetTextStyle(captionStyle);
        caption->SetParent(face);
        button->SetNormalImage(face);
        button->SetParent(page);
        auto* spinner = new nbx::ProgressWidget(ui.get());
        spinner->SetRect(420, 590, 110, 110);
        spinner->SetImage(page->disc);
        spinner->SetParent(page);
        auto* fitted = new nbx::LabelWidget(ui.get());
        fitted->SetRect(600, 600, 380, 60);
        fitted->SetFont(page->font);
        fitted->SetText("A label shrunk to fit its width");
        nbx::TextStyle fittedStyle;
        fittedStyle.size = 40;
        fittedStyle.color = Color::FromBytes(255, 240, 200, 255);
        fittedStyle.align = nbx::TextStyle::kLeft | nbx::TextStyle::kMiddle;
        fitted->SetTextStyle(fittedStyle);
        fitted->SetShadow(3, nbx::PointF{3, 3}, Color::FromBytes(200, 0, 120, 255));
        fitted->SetParent(page);
        ui->SetRoot(page, true);
        handle->Render();
        display.Flush(); // as the render export does

        nbtest::SoftwareRasterizer rasterizer(683, 384);
        rasterizer.Replay(recorder.calls);
        const nbtest::Frame& frame = rasterizer.GetFrame();
        const std::string written = std::string(NBPROMO_BINARY_DIR) + "/promo_test_page.png";
        ASSERT_TRUE(nbtest::WritePng(written, frame));

        // What must hold whatever the reference: the background, the opaque checker, the red
        // panel blended over white, the additive green.
        EXPECT_EQ(frame.At(5, 380), Color::FromBytes(24, 32, 64, 255).value);
        const uint32_t checker = frame.At(577, 22);
        EXPECT_TRUE(checker == Color::FromBytes(40, 40, 40, 255).value ||
                    checker == Color::FromBytes(230, 230, 90, 255).value)
            << std::hex << checker;
        const uint32_t blended = frame.At(260, 150);
        EXPECT_NEAR(int(blended & 0xFF), 225, 3);
        EXPECT_NEAR(int((blended >> 8) & 0xFF), 135, 3);
        EXPECT_EQ(frame.At(440, 70), Color::FromBytes(24, 122, 64, 255).value);

        nbtest::Frame reference;
        const std::string kept = std::string(NBPROMO_TEST_SOURCE_DIR) + "/Reference/TestPage.png";
        ASSERT_TRUE(nbtest::ReadPng(kept, reference)) << "no reference; the frame is in " << written;
        EXPECT_LE(nbtest::CountDifferentPixels(frame, reference, 40), size_t(683 * 384 / 200))
            << "compare " << written << " with " << kept;

        // A later frame sends the draw mode only where it changes, so recorded alone it replays
        // from the mode the display kept, and then it looks like the first one.
        const int32_t modeBefore = recorder.drawMode;
        EXPECT_EQ(modeBefore, 2);
        recorder.ClearCalls();
        handle->Render();
        display.Flush();
        nbtest::SoftwareRasterizer later(683, 384);
        later.SetDrawMode(modeBefore);
        later.Replay(recorder.calls);
        // Compared where nothing moves between frames: the white panel with its text and the red
        // panel blended over it (the spinners turn with the time).
        size_t changed = 0;
        for (int32_t y = 0; y < 190; ++y)
            for (int32_t x = 0; x < 330; ++x)
                if (later.GetFrame().At(x, y) != frame.At(x, y))
                    ++changed;
        EXPECT_EQ(changed, 0u);
        ui->SetRoot(nullptr, true); // the page's images go before the context
        client->ReleaseUI(handle);
    }
    nbx::Client::Destroy();
}
} // namespace
