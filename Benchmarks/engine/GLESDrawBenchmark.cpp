// The same mesh and material drawn 10 000 times through the core/ES device's DrawBuffers on
// the real GL of the window layer (llvmpipe over SDL's offscreen driver): with the call
// layer's shadow copy caching, against the same draws with caching off, when every binding,
// attribute pointer and enable reaches GL. Prints the ratios of time and GL calls.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESVertexInput.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESCallTap.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Compares repeated draws through GfxDeviceGLES with its call layer caching and not caching.
// MakeScene fills one global scene with the device, program, buffers, vertex declaration and
// textures, and both benchmarks draw from it. main then taps the device's GL entries, so that
// g_GLCallLog counts calls during the runs. RunDraws stores calls per draw in a slot for each
// mode, and main prints these beside the time ratio. At the end the tap is removed and the buffers
// are deleted before the device goes.
const int kDraws = 10000;

struct Scene
{
    std::unique_ptr<GfxDeviceGLES> device;
    uint32_t program = 0;
    VertexStreamSource stream;
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns assigns;
    GfxTextureParam textures[2];
    DrawBuffersRange range;
};
Scene gScene;
double gCallsPerDraw[2] = {};

// Returns false only when no device could be created; gScene.device is then null, which RunDraws
// and main test for.
bool MakeScene()
{
    gScene.device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45)));
    if (gScene.device == nullptr)
        return false;
    GfxDeviceGLES& device = *gScene.device;
    GLESApi& api = device.GetApi();
    int vs = int(api.CreateShader(0, "#version 330\nin vec4 pos;\nin vec4 colour;\nout vec4 c;\n"
                                     "void main() { gl_Position = pos; c = colour; }\n"));
    int fs = int(api.CreateShader(4, "#version 330\nin vec4 c;\nout vec4 o;\nuniform sampler2D a;\n"
                                     "uniform sampler2D b;\nvoid main() { o = c * texture(a, c.xy) * "
                                     "texture(b, c.zw); }\n"));
    gScene.program = api.CreateProgram(uint32_t(vs), 0, 0, 0, uint32_t(fs));
    // Attribute locations take effect at link time, so both must be bound before LinkProgram. They
    // match the slots given to assigns below: 0 for the position, 1 for the colour.
    auto bind = api.Entries().As<PFNGLBINDATTRIBLOCATIONPROC>(kGLEntry_glBindAttribLocation);
    bind(gScene.program, 0, "pos");
    bind(gScene.program, 1, "colour");
    api.LinkProgram(gScene.program);
    // The linked program no longer needs its shader objects.
    api.DeleteShader(vs);
    api.DeleteShader(fs);

    // A degenerate triangle: the driver rasterises nothing, so the measure is the draw path.
    const float vertices[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    gScene.stream.buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(gScene.stream.buffer, kGfxBufferModeStatic, kGfxBufferModeStatic,
                              sizeof(vertices), vertices, 0);
    // Three floats of position (12 bytes) and a 4-byte colour. The 12 floats above are 48 bytes,
    // which makes three vertices.
    gScene.stream.stride = 16;
    const uint16_t triangle[] = {0, 1, 2};
    gScene.indices = device.CreateIndexBuffer();
    device.UpdateIndexBuffer(gScene.indices, kGfxBufferModeStatic, kGfxBufferModeStatic, sizeof(triangle),
                             triangle, 0);
    GLESChannelInfo layout[kGLESLayoutChannelCount] = {};
    layout[kShaderChannelVertex] = {0, 0, 0, 3};
    // The colour sits at byte 12, right after the position, and has 4 components.
    layout[kShaderChannelColor] = {0, 12, kGLESChannelFormatColor, 4};
    // The cast passes the channel array off as the device-neutral layout type, so the array must
    // have the form this device's GetVertexDeclaration expects.
    gScene.declaration = device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
    gScene.assigns.Bind(kShaderChannelVertex, 0);
    gScene.assigns.Bind(kShaderChannelColor, 1);
    for (int i = 0; i < 2; ++i)
    {
        // Needs TextureIdMap to be initialized, which main does before MakeScene.
        const TextureID texture = GfxDevice::CreateTextureID();
        device.SetTextureParams(texture, kTexDim2D, 1, 1, 0, 0.0f, false, TextureColorSpace(0));
        gScene.textures[i].samplerUnit = i;
        gScene.textures[i].textureID = texture;
    }
    gScene.range.indexCount = 3;
    gScene.range.vertexCount = 3;
    return true;
}

void RunDraws(benchmark::State& state, bool caching, int slot)
{
    if (gScene.device == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    GfxDeviceGLES& device = *gScene.device;
    GLESApi& api = device.GetApi();
    // The count read after the loop is enough here. Clearing it first keeps the calls of earlier
    // runs out of this slot.
    g_GLCallLog.record = false;
    g_GLCallLog.Clear();
    uint64_t draws = 0;
    for (auto _ : state)
    {
        // Set to the wanted mode at the start of each iteration and put back to true after the
        // loop, so that a run without caching does not affect what follows.
        api.SetCaching(caching);
        for (int i = 0; i < kDraws; ++i)
        {
            // The program and textures are requested again for each draw, as a renderer would do
            // per object, so these requests belong to the measured cost.
            device.UseProgramForDraw(gScene.program, false, 0);
            device.SetTextures(kShaderFragment, 2, gScene.textures);
            device.DrawBuffers(gScene.indices, &gScene.stream, 1, &gScene.range, 1, gScene.declaration,
                               gScene.assigns);
        }
        // Waits inside the timed part until GL has finished, so that work still queued is charged
        // to the iteration that issued it.
        api.Entries().As<PFNGLFINISHPROC>(kGLEntry_glFinish)();
        // One iteration is 10000 draws; dividing by draws and not by iterations gives the per-draw
        // figure.
        draws += kDraws;
    }
    api.SetCaching(true);
    gCallsPerDraw[slot] = draws > 0 ? double(g_GLCallLog.count) / double(draws) : 0.0;
    state.counters["GLcalls/draw"] = gCallsPerDraw[slot];
}

void BM_DrawBuffersCaching(benchmark::State& state)
{
    RunDraws(state, true, 0);
}
void BM_DrawBuffersEveryCall(benchmark::State& state)
{
    RunDraws(state, false, 1);
}
BENCHMARK(BM_DrawBuffersCaching)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_DrawBuffersEveryCall)->Unit(benchmark::kMillisecond)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    TextureIdMap::Initialize();
    // The tap goes in after the scene is built, so set-up calls bypass it. Without a device there
    // is no table to tap.
    if (MakeScene())
        TapGLESDrawEntries(gScene.device->GetApi().Entries(), true);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_DrawBuffersCaching");
    auto base = reporter.functionTimes.find("BM_DrawBuffersEveryCall");
    // Skips the ratio if a filter left out one benchmark or if neither ran for lack of a device.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("DrawBuffersCaching / DrawBuffersEveryCall: time %.3f (%+.1f%%)", ratio,
                    (ratio - 1.0) * 100.0);
        if (gCallsPerDraw[1] > 0)
            std::printf(", GL calls %.3f (%.1f of %.1f per draw)", gCallsPerDraw[0] / gCallsPerDraw[1],
                        gCallsPerDraw[0], gCallsPerDraw[1]);
        std::printf("\n");
    }
    // gScene is global, so the device is released here explicitly and not during static
    // destruction after main. The buffers have to be deleted through the device while it still
    // exists.
    if (gScene.device != nullptr)
    {
        TapGLESDrawEntries(gScene.device->GetApi().Entries(), false);
        gScene.device->DeleteIndexBuffer(gScene.indices);
        gScene.device->DeleteVertexBuffer(gScene.stream.buffer);
        gScene.device.reset();
    }
    benchmark::Shutdown();
    return 0;
}
