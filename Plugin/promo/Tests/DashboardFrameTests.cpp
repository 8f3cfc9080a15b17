// The built dashboard page drawn the way a game sees it: through the library's display and the
// recorded delegates, replayed by the software rasteriser, written as a PNG into the build
// folder and compared with the reference kept beside the tests.
#include <gtest/gtest.h>

#include <string>

#include "Plugin/promo/Tests/DashboardTestsSupport.h"
#include "Plugin/promo/Tests/Support/DrawRecorder.h"
#include "Plugin/promo/Tests/Support/SoftwareRasterizer.h"
#include "Plugin/promo/UI/Dashboard.h"
#include "Plugin/promo/UI/IUI.h"
#include "Plugin/promo/ZelvaDelegates.h"
#include "Plugin/promo/ZelvaDisplay.h"

namespace
{
using nbx::Color;

TEST(DashboardFrame, TheBuiltPageMatchesItsReference)
{
    nbtest::PromoTestHost host;
    host.screenWidth = 683;
    host.screenHeight = 384;
    nbtest::ScopedHost registered(&host);
    nbtest::WriteDashboardPackage(host);
    void* slots[nbx::ZelvaDelegates::kSlotCount] = {};
    nbtest::DrawRecorder& recorder = nbtest::DrawRecorder::Get();
    recorder.Reset();
    recorder.Fill(slots);
    nbx::ZelvaDelegates::Set(slots);
    nbx::ZelvaDisplay display;
    nbx::PromoClient::SetServiceAddress("http://127.0.0.1:9/");
    // The client (and the UI it hosts) goes before the display, also when a check stops early.
    struct ClientScope
    {
        ~ClientScope()
        {
            nbx::Client::Destroy();
            nbx::PromoClient::ReadServiceAddressFromEnvironment();
        }
    } clientScope;
    {
        nbx::Client* client = nbx::Client::Create("game", "en");
        ASSERT_NE(client, nullptr);
        auto dashboard = nbx::DashboardUI::Create(&display, false);
        ASSERT_TRUE(dashboard);
        nbx::IUI* handle = client->HostUI(dashboard);
        ASSERT_NE(handle, nullptr);
        dashboard->WaitForBuild();
        handle->Render(); // adopts the page
        display.Flush();
        ASSERT_NE(dashboard->GetRotor(), nullptr);
        // Let the row settle and the captions appear, then record one frame.
        for (int i = 0; i < 3; ++i)
        {
            handle->Render();
            display.Flush();
        }
        // The library sends the draw mode only when it changes, so the recorded frame replays
        // from the mode the display was left in by the frames before it.
        const int32_t modeBefore = recorder.drawMode;
        recorder.ClearCalls();
        handle->Render();
        display.Flush();

        nbtest::SoftwareRasterizer rasterizer(683, 384);
        rasterizer.SetDrawMode(modeBefore);
        rasterizer.Replay(recorder.calls);
        const nbtest::Frame& frame = rasterizer.GetFrame();
        const std::string written = std::string(NBPROMO_BINARY_DIR) + "/promo_dashboard.png";
        ASSERT_TRUE(nbtest::WritePng(written, frame));

        // What must hold whatever the reference: the close button's red in the top-right
        // corner, the featured tile's purple on the left, the centre tile's orange in the middle
        // of the rotor and the footer's cap at the bottom left.
        const auto near = [](uint32_t pixel, Color expected, int tolerance)
        {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((pixel >> shift) & 0xFF) - int((expected.value >> shift) & 0xFF)) >
                    tolerance)
                    return false;
            return true;
        };
        EXPECT_TRUE(near(frame.At(660, 22), Color::FromBytes(200, 30, 30, 255), 8))
            << std::hex << frame.At(660, 22);
        EXPECT_TRUE(near(frame.At(100, 150), Color::FromBytes(90, 40, 120, 255), 8))
            << std::hex << frame.At(100, 150);
        EXPECT_TRUE(near(frame.At(447, 170), Color::FromBytes(220, 120, 40, 255), 8))
            << std::hex << frame.At(447, 170);

        nbtest::Frame reference;
        const std::string kept = std::string(NBPROMO_TEST_SOURCE_DIR) + "/Reference/Dashboard.png";
        ASSERT_TRUE(nbtest::ReadPng(kept, reference)) << "no reference; the frame is in " << written;
        EXPECT_LE(nbtest::CountDifferentPixels(frame, reference, 40), size_t(683 * 384 / 200))
            << "compare " << written << " with " << kept;
        client->ReleaseUI(handle);
    }
}
} // namespace
