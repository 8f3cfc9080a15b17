// The promotion page as a game shows it: the library loaded with dlopen, the recording delegates
// on a 1366x768 screen, the shipped configuration and package beside the game. The page's frame is
// replayed by the software rasteriser, written as a PNG for a person to look at and checked at a
// few pixels; pointer presses on the close, category and share buttons go to the game's button
// delegate or to the desktop's opener.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/promo/CrossPromotion/Manifest.h"
#include "Plugin/promo/Tests/BlackBox/PromoLibrary.h"
#include "Plugin/promo/Tests/PromoTestServer.h"
#include "Plugin/promo/Tests/Support/DrawRecorder.h"
#include "Plugin/promo/Tests/Support/SoftwareRasterizer.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

namespace
{
using nbtest::Sha1Upper;
using nbtest::Wrap;
using nbtest::MachineLooksOnline;
using nbtest::DrawRecorder;
using nbtest::RecordedCall;

struct Image
{
    const char* id;
    int width;
    int height;
    uint32_t abgr; // as the rasteriser's frame holds it: red in the low byte
};

// The page's images as solid colours.
const std::vector<Image>& PageImages()
{
    static const std::vector<Image> images = {
        {"image.crosspromo.hb_horizontal_logo", 326, 64, 0xFFF0F0F0},
        {"image.crosspromo.progress", 56, 56, 0xFFFFFFFF},
        {"image.ui.background_box", 64, 36, 0xFF5A2814},
        {"image.ui.background_effect", 64, 36, 0x1E643214},
        {"image.ui.top_overlap", 423, 85, 0xFF783C3C},
        {"image.ui.button.close", 90, 91, 0xFF1E1EC8},
        {"image.ui.button.close_push", 90, 91, 0xFF141496},
        {"image.ui.button.close_over", 90, 91, 0xFF3C3CE6},
        {"image.ui.category.separator", 86, 60, 0x78FFFFFF},
        {"image.ui.category.over", 16, 16, 0x3CFFFFFF},
        {"image.ui.category.push", 16, 16, 0x3C000000},
        {"image.ui.bottom_overlap_left", 128, 80, 0xFF502828},
        {"image.ui.bottom_overlap_box", 32, 80, 0xFF643232},
        {"image.ui.bottom_overlap_right", 128, 80, 0xFF502828},
        {"image.ui.button.newsletter", 76, 76, 0xFF00C8FA},
        {"image.ui.button.twitter", 76, 76, 0xFFF0A01E},
        {"image.ui.button.facebook", 76, 76, 0xFFA05A3C},
        {"image.ui.button.pinterest", 76, 76, 0xFF2814C8},
        {"image.ui.button.google", 76, 76, 0xFF3246DC},
        {"image.ui.button.yt", 76, 76, 0xFF0000E6},
        {"image.ui.banner.save_up_to_bg", 200, 60, 0xFF3C7800},
        {"image.ui.banner.save_up_to", 300, 40, 0xFF00FFFF},
        {"image.crosspromo.button.tile", 324, 440, 0xFF78285A},
        {"image.ui.play.title", 324, 84, 0xFF1E1E1E},
        {"image.ui.tile_shadow", 236, 16, 0xA0000000},
        {"image.ui.play.button", 279, 74, 0xFF00A000},
        {"image.ui.play.over", 279, 74, 0xFF00C800},
        {"image.ui.play.push", 279, 74, 0xFF007800},
        {"image.ui.tile_missing", 24, 33, 0xFF808080},
        {"image.ui.button.rotor_prev", 55, 68, 0xFFFFFFFF},
        {"image.ui.button.rotor_next", 55, 68, 0xFFFFFFFF},
        {"image.ui.button.rotor_prev_push", 55, 68, 0xFF00FFFF},
        {"image.ui.button.rotor_next_push", 55, 68, 0xFF00FFFF},
        {"image.tile.game1", 24, 33, 0xFF2878DC},
        {"image.tile.game2", 24, 33, 0xFF78C828},
        {"image.tile.game3", 24, 33, 0xFFE6783C},
    };
    return images;
}

const char* const kTwitterLink = "https://share.example/twitter?from=bbgame";

// A resource description; the keys in the order the library's compact form writes them.
std::string Resource(const std::string& type, const std::string& id, const std::string& content)
{
    return "{\"content\":" + content + ",\"id\":\"" + id + "\",\"type\":\"" + type + "\",\"version\":1}";
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The promotion of "bbgame": its wrapped configuration and its package zip.
struct Promotion
{
    std::string config;
    std::string package;
};

// Every image of the page, a system TrueType face as the page's font when the machine has one,
// texts and links, and three games in two categories. The folder holds the PNGs made on the way.
Promotion MakePromotion(const std::string& folder)
{
    Promotion promotion;
    promotion.config =
        Wrap(R"({"app_id":"bbgame","rotor_categories":[{"id":"all","name":"text.category.all"},)"
             R"({"id":"puzzle","name":"text.category.puzzle"}],"rotor_elements":[)"
             R"({"categories":["all","puzzle"],"id":"game1","tags":[]},)"
             R"({"categories":["all"],"id":"game2","tags":[]},)"
             R"({"categories":["all","puzzle"],"id":"game3","tags":[]}],)"
             R"("update_url":"http://127.0.0.1:9/"})");
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> resources;
    for (const Image& image : PageImages())
    {
        nbtest::Frame pixels(image.width, image.height, image.abgr);
        const std::string png = folder + "/" + image.id + ".png";
        nbtest::WritePng(png, pixels);
        files.emplace_back(std::string(image.id) + ".png", nbtest::ReadBytes(png));
        resources.push_back(Resource("image", image.id, Quoted(std::string(image.id) + ".png")));
    }
    const std::string face = nbtest::ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!face.empty())
    {
        files.emplace_back("face.ttf", face);
        resources.push_back(Resource("font", "font.default", "[\"face.ttf\"]"));
    }
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"text.category.all", "All games"},
        {"text.category.puzzle", "Puzzles"},
        {"text.ui.play", "PLAY"},
        {"text.crosspromo.button.play.title", "Featured"},
        {"text.crosspromo.button.play.subtitle", "Try it now"},
        {"text.category.more-games", "More games"},
        {"text.tile.title.game1", "Game One"},
        {"text.tile.title.game2", "Game Two"},
        {"text.tile.title.game3", "Game Three"}};
    for (const auto& [id, text] : texts)
        resources.push_back(Resource("text", id, Quoted(text)));
    const std::vector<std::pair<std::string, std::string>> links = {
        {"link.crosspromo.button.share.twitter", kTwitterLink},
        {"link.crosspromo.button.share.facebook", "https://share.example/facebook"},
        {"link.tile.game1", "https://games.example/one"},
        {"link.tile.game2", "https://games.example/two"},
        {"link.tile.game3", "https://games.example/three"}};
    for (const auto& [id, href] : links)
        resources.push_back(Resource("link", id, Quoted(href)));

    std::string manifest = "{\"app_id\":\"bbgame\",\"files\":[";
    for (size_t i = 0; i < files.size(); ++i)
        manifest += std::string(i ? "," : "") + "{\"checksum\":\"" + Sha1Upper(files[i].second) +
                    "\",\"filename\":\"" + files[i].first + "\"}";
    manifest += "],\"package_id\":7,\"resources\":[";
    for (size_t i = 0; i < resources.size(); ++i)
        manifest += (i ? "," : "") + resources[i];
    manifest += "],\"update_url\":\"http://127.0.0.1:9/\"}";
    nbtest::ZipBuilder zip;
    zip.Add("manifest.json", Wrap(manifest));
    for (const auto& [name, bytes] : files)
        zip.Add(name, bytes);
    promotion.package = zip.Build();
    return promotion;
}

// The folder of this test program, where the frame's PNG is left.
std::string ProgramFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

// The page's pixel checked in the frame: the close button's image, which the loading screen lacks.
bool LooksLikeThePage(const nbtest::Frame& frame)
{
    return frame.At(1320, 45) == 0xFF1E1EC8;
}

// Where the first pixel of the colour lies in the frame's region (x < 0 when none is).
void FindColour(const nbtest::Frame& frame, uint32_t colour, int y0, int y1, int& x, int& y)
{
    for (y = y0; y < y1; ++y)
        for (x = 0; x < frame.width; ++x)
            if (frame.At(x, y) == colour)
                return;
    x = -1;
}
// In a child process: places the promotion (place), loads the library with the recording
// delegates against the service address, shows the dashboard, writes its frame to png and presses
// its close, first category and twitter share buttons. Then checks the log and the frame.
void RunDashboard(const std::string& png, const std::string& service,
                  const std::function<void(const std::string& folder)>& place)
{
    std::remove(png.c_str());
    const nbtest::ChildResult result = nbtest::RunInChild(
        [&](const std::string& folder)
        {
            place(folder);
            // A recording opener first on PATH.
            const std::string bin = folder + "/bin";
            const std::string opened = folder + "/opened.txt";
            mkdir(bin.c_str(), 0700);
            nbtest::WriteBytes(bin + "/xdg-open",
                               "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$*\" >> '" + opened + "'\n");
            chmod((bin + "/xdg-open").c_str(), 0700);
            setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
            setenv("NIMBO_PROMO_SERVICE_URL", service.c_str(), 1);
            setenv("NIMBO_PROMO_STATISTICS_URL", (service + "stats").c_str(), 1);

            nbtest::PromoLibrary library;
            if (!library.IsLoaded())
                return 1;
            void* slots[DrawRecorder::kSlotCount] = {};
            for (int slot = 13; slot <= 17; ++slot)
                slots[slot] = reinterpret_cast<void*>(&nbtest::RecordHandler);
            DrawRecorder& recorder = DrawRecorder::Get();
            recorder.Fill(slots);
            using SetDelegates =
                void (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                         void*, void*, void*, void*, void*, void*, void*, void*, void*);
            library.Get<SetDelegates>("NbPromo_SetDelegates")(
                slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6], slots[7], slots[8],
                slots[9], slots[10], slots[11], slots[12], slots[13], slots[14], slots[15], slots[16],
                slots[17], slots[18], slots[19], slots[20]);
            if (library.Initialize("bbgame", "en", folder) != 1)
                return 2;
            // No dashboard until the library has a promotion: the frames go on while it is fetched.
            const auto contextEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            void* ui = nullptr;
            while ((ui = library.Get<void* (*)()>("NbPromo_CreateDashboard")()) == nullptr &&
                   std::chrono::steady_clock::now() < contextEnd)
            {
                library.Call("NbPromo_Update");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            void* handler = library.Get<void* (*)()>("NbPromo_UIEventHandler_Create")();
            if (ui == nullptr || handler == nullptr)
                return 3;
            library.Get<void (*)(void*, void*)>("NbPromo_UI_SetEventHandler")(ui, handler);
            auto render = library.Get<int32_t (*)(void*)>("NbPromo_UI_Render");
            auto pointer = library.Get<int32_t (*)(void*, int32_t, int32_t, int32_t, int32_t, int32_t)>(
                "NbPromo_UI_OnPointer");

            // One game frame, replayed from the draw mode the display was left in.
            auto frame = [&]()
            {
                library.Call("NbPromo_Update");
                const int32_t mode = recorder.drawMode;
                recorder.ClearCalls();
                render(ui);
                nbtest::SoftwareRasterizer rasterizer(recorder.screenWidth, recorder.screenHeight);
                rasterizer.SetDrawMode(mode);
                rasterizer.Replay(recorder.calls);
                return rasterizer.GetFrame();
            };
            // The page is built off the main thread: frames until it replaces the loading screen.
            nbtest::Frame shown;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool page = false;
            while (!page && std::chrono::steady_clock::now() < end)
            {
                shown = frame();
                page = LooksLikeThePage(shown);
                if (!page)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            nbtest::WritePng(png, shown);
            if (!page)
                return 4;
            // The frame after the page came: the same page.
            shown = frame();
            if (!LooksLikeThePage(shown))
                return 5;

            // Press and release at a point; the names the game's button delegate heard.
            auto click = [&](int x, int y)
            {
                recorder.ClearCalls();
                pointer(ui, x, y, 0, 0, 0);
                pointer(ui, x, y, 0, 1, 0);
                std::vector<std::string> names;
                for (const RecordedCall& call : recorder.calls)
                    if (call.kind == RecordedCall::kButtonClicked)
                        names.push_back(call.text);
                frame();
                return names;
            };
            const std::vector<std::string> close = click(1320, 45);
            std::printf("clicked close: %zu \"%s\"\n", close.size(), close.empty() ? "" : close[0].c_str());
            if (close != std::vector<std::string>{"ui.button.close"})
                return 6;
            // The first category's button: 128 wide or more from x 573, 60 high from y 8.
            const std::vector<std::string> category = click(573 + 64, 38);
            std::printf("clicked category: %zu \"%s\"\n", category.size(),
                        category.empty() ? "" : category[0].c_str());
            if (category != std::vector<std::string>{"ui.category.all"})
                return 7;
            // The twitter share button, found by its colour in the footer.
            int x = 0, y = 0;
            FindColour(shown, 0xFFF0A01E, 688, 768, x, y);
            if (x < 0)
                return 8;
            const std::vector<std::string> share = click(x + 20, y + 20);
            if (!share.empty())
                return 9;
            std::string text;
            const auto openEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while ((text = nbtest::ReadBytes(opened)).empty() && std::chrono::steady_clock::now() < openEnd)
            {
                frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::printf("opener got: %s\n", text.c_str());
            if (text != "1|" + std::string(kTwitterLink) + "\n")
                return 10;
            library.Get<void (*)(void*)>("NbPromo_ReleaseUI")(ui);
            library.Get<void (*)(void*)>("NbPromo_UIEventHandler_Destroy")(handler);
            library.Call("NbPromo_Finalize");
            return 0;
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string& log = result.output;
    EXPECT_NE(log.find("Dashboard: OnClick(\"ui.button.close\")"), std::string::npos) << log;
    EXPECT_NE(log.find("Dashboard: OnClick(\"ui.category.all\")"), std::string::npos) << log;
    nbtest::Frame written;
    ASSERT_TRUE(nbtest::ReadPng(png, written)) << png;
    EXPECT_EQ(written.width, 1366);
    EXPECT_EQ(written.height, 768);
    // The close button, the featured tile's image and play button, the twitter share button.
    const struct
    {
        int x, y;
        uint32_t abgr;
    } pixels[] = {
        {1320, 45, 0xFF1E1EC8}, {260, 400, 0xFF78285A}, {140, 560, 0xFF00A000}, {876, 730, 0xFFF0A01E}};
    for (const auto& p : pixels)
        EXPECT_EQ(written.At(p.x, p.y), p.abgr) << p.x << "," << p.y;
}
} // namespace

TEST(DashboardLibrary, ShowsThePageFromTheShippedPromotionAndAnswersItsButtons)
{
    RunDashboard(ProgramFolder() + "/dashboard_blackbox_1366x768.png", "http://127.0.0.1:9/",
                 [](const std::string& folder)
                 {
                     const Promotion promotion = MakePromotion(folder);
                     nbtest::WriteBytes(folder + "/xpromo-bbgame.json", promotion.config);
                     nbtest::WriteBytes(folder + "/xpromo-bbgame.zip", promotion.package);
                 });
}

TEST(DashboardLibrary, ShowsThePageFetchedFromTheServiceAndAnswersItsButtons)
{
    if (!MachineLooksOnline())
        GTEST_SKIP() << "no network interface is up: the library fetches no promotion";
    nbtest::PromoTestServer server;
    ASSERT_TRUE(server.Start());
    const nbtest::ScratchFolder scratch;
    const Promotion promotion = MakePromotion(scratch.Path().string());
    server.SetResponse(
        "/nbpromo/json/1",
        {200, {{"Package-Version", "1"}, {"Package-Hash", Sha1Upper(promotion.config)}}, promotion.config});
    server.SetResponse(
        "/nbpromo/resources/1",
        {200, {{"Package-Version", "7"}, {"Package-Hash", Sha1Upper(promotion.package)}}, promotion.package});
    RunDashboard(ProgramFolder() + "/dashboard_blackbox_fetched_1366x768.png", server.Url("/"),
                 [](const std::string&) {});
    // Nothing was shipped: the page came from the service's first answers.
    const auto config = server.RequestsTo("/nbpromo/json/1");
    ASSERT_FALSE(config.empty());
    EXPECT_EQ(config[0].target, "/nbpromo/json/1?app_id=bbgame&package_id=0");
    const auto package = server.RequestsTo("/nbpromo/resources/1");
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(package[0].target, "/nbpromo/resources/1?app_id=bbgame&package_id=0");
}
