// The promotion page: one main-thread frame of the built page through a recording display,
// against a frame of the loading screen it replaces; and building the page (every image and the
// font decoded, every widget created) against decoding the page's images alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Benchmarks/RatioReporter.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/Image.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/Tests/DashboardTestsSupport.h"
#include "Plugin/promo/UI/Dashboard.h"
#include "Plugin/promo/UI/Widgets/Widget.h"

namespace
{
// A started client and one dashboard hosted over a recording display; with the background
// left out of the package the page is never built and the loading screen stays.
struct Scene
{
    explicit Scene(bool loadingOnly)
    {
        nbtest::WriteDashboardPackage(host, loadingOnly ? std::set<std::string>{"image.ui.background_box"}
                                                        : std::set<std::string>{});
        nbx::PromoClient::SetServiceAddress("http://127.0.0.1:9/");
        client = nbx::Client::Create("game", "en");
        if (client == nullptr)
            return;
        dashboard = nbx::DashboardUI::Create(&display, false);
        if (!dashboard || client->HostUI(dashboard) == nullptr)
            return;
        dashboard->WaitForBuild();
        for (int i = 0; i < 3; ++i)
            Frame();
        ready = loadingOnly ? dashboard->GetRotor() == nullptr : dashboard->GetRotor() != nullptr;
    }
    ~Scene()
    {
        dashboard.reset();
        nbx::Client::Destroy();
    }
    void Frame()
    {
        time += 1.0f / 60.0f;
        dashboard->Render(time, 1.0f / 60.0f);
        display.calls.clear();
    }

    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered{&host};
    nbtest::RecordingDisplay display;
    nbx::Client* client = nullptr;
    std::shared_ptr<nbx::DashboardUI> dashboard;
    float time = 0.0f;
    bool ready = false;
};

void RunFrames(benchmark::State& state, bool loadingOnly)
{
    Scene scene(loadingOnly);
    if (!scene.ready)
    {
        state.SkipWithError("the scene could not be made");
        return;
    }
    for (auto _ : state)
        scene.Frame();
}

void BM_PageFrame(benchmark::State& state)
{
    RunFrames(state, false);
}

void BM_LoadingScreenFrame(benchmark::State& state)
{
    RunFrames(state, true);
}

void BM_BuildPage(benchmark::State& state)
{
    Scene scene(false);
    if (!scene.ready)
    {
        state.SkipWithError("the scene could not be made");
        return;
    }
    const std::shared_ptr<const nbx::PromoContext> context = nbx::GetCurrentResources();
    const nbx::RectF visible = scene.dashboard->GetVisibleArea();
    // Nothing on screen keeps the page's images, so every build decodes them again. The scene
    // renders no further frame.
    scene.dashboard->SetRoot(nullptr, true);
    for (auto _ : state)
    {
        nbx::Widget* page = scene.dashboard->BuildPage(context, visible, true);
        benchmark::DoNotOptimize(page);
        delete page;
    }
}

void BM_DecodeImagesAlone(benchmark::State& state)
{
    std::vector<nbtest::Bytes> files;
    for (const nbtest::DashboardImage& image : nbtest::DashboardImages())
        files.push_back(nbtest::MakePng(image.width, image.height, 4,
                                        nbtest::SolidPixels(image.width, image.height, 4, image.rgba)));
    std::vector<unsigned char> pixels;
    for (auto _ : state)
        for (const nbtest::Bytes& file : files)
        {
            nbprv::Util::ImageInfo info;
            nbprv::Util::ImageVectorOutputBuffer<unsigned char> out(pixels);
            benchmark::DoNotOptimize(nbprv::Util::DecodeImage(file.data(), file.size(), &out, info, 4));
        }
}

BENCHMARK(BM_PageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadingScreenFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeImagesAlone)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    nbprv::LogDisableOutputs(nbprv::LogOutput::All);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double page = reporter.functionTimes["BM_PageFrame"];
    const double loading = reporter.functionTimes["BM_LoadingScreenFrame"];
    const double build = reporter.functionTimes["BM_BuildPage"];
    const double decode = reporter.functionTimes["BM_DecodeImagesAlone"];
    if (page > 0 && loading > 0)
        std::printf("frame: page %.1f us, loading screen %.1f us, ratio page/loading: %.2f\n", page, loading,
                    page / loading);
    if (build > 0 && decode > 0)
        std::printf("build: page %.0f us, decoding its images alone %.0f us, ratio build/decode: %.2f\n",
                    build, decode, build / decode);
    return 0;
}
