// A per-draw sequence (program, four textures, vertex and index buffers, capabilities, cull
// mode) through the core/ES call layer on the real GL of the window layer (llvmpipe over
// SDL's offscreen driver): with the shadow copy caching, against the same layer before its
// first state reset, when every request reaches GL. Prints the ratios of time and GL calls.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The GL calls of the sequence, counted by wrapping their table entries.
uint64_t gCalls = 0;
// These hold the real GL functions once Wrap has saved them. The counting functions below forward
// to them, so they must not be called before SetUpApi has run.
PFNGLUSEPROGRAMPROC gUseProgram;
PFNGLACTIVETEXTUREPROC gActiveTexture;
PFNGLBINDTEXTUREPROC gBindTexture;
PFNGLBINDBUFFERPROC gBindBuffer;
PFNGLENABLEPROC gEnable;
PFNGLDISABLEPROC gDisable;
PFNGLCULLFACEPROC gCullFace;
// Like the other counters, it has the exact signature and calling convention of the entry it
// stands in for, as the layer calls it through the table.
void APIENTRY CountUseProgram(GLuint a)
{
    ++gCalls, gUseProgram(a);
}
void APIENTRY CountActiveTexture(GLenum a)
{
    ++gCalls, gActiveTexture(a);
}
void APIENTRY CountBindTexture(GLenum a, GLuint b)
{
    ++gCalls, gBindTexture(a, b);
}
void APIENTRY CountBindBuffer(GLenum a, GLuint b)
{
    ++gCalls, gBindBuffer(a, b);
}
void APIENTRY CountEnable(GLenum a)
{
    ++gCalls, gEnable(a);
}
void APIENTRY CountDisable(GLenum a)
{
    ++gCalls, gDisable(a);
}
void APIENTRY CountCullFace(GLenum a)
{
    ++gCalls, gCullFace(a);
}

// Saves the table entry, then puts the counting function in its place. The order matters, and so
// does wrapping a table just once: a second time would save the counter as its own original and
// make it call itself without end. Sharing F between both arguments makes the compiler check that
// their signatures agree.
template <typename F> void Wrap(GLEntryPoints& table, GLEntry entry, F& original, F counting)
{
    original = table.As<F>(entry);
    table.entries[entry] = reinterpret_cast<void*>(counting);
}

// GL object names belong to the context and not to a GLESApi, so names made through the one in
// main work in the later ones.
struct Scene
{
    uint32_t program = 0;
    uint32_t textures[4] = {};
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
};

bool gHaveContext = false;
Scene gScene;
// Slot 0 is the caching run, slot 1 the run where each request reaches GL.
double gCallsPerDraw[2] = {};

void SetUpApi(GLESApi& api)
{
    // Loads a fresh table first, so that the Wrap calls below find the real functions even when
    // SetUpApi has run before for another GLESApi.
    LoadEntryPoints(api.Entries(), kGLApiLevelCore45);
    GLTranslationCaps caps;
    caps.level = kGLApiLevelCore45;
    caps.textures3D = true;
    caps.separateReadDrawFramebuffers = true;
    api.Translate().Init(caps);
    api.SetApiLevel(kGLApiLevelCore45);
    GLESApiFeatures& f = api.Features();
    f.copyBuffers = true;
    f.textureUnits = 16;
    f.vertexAttributes = 11;
    f.vertexArrayObjects = true;
    f.samplerObjects = true;
    f.uniformBuffers = true;
    f.uniformBufferBindings = 16;
    GLEntryPoints& t = api.Entries();
    Wrap(t, kGLEntry_glUseProgram, gUseProgram, &CountUseProgram);
    Wrap(t, kGLEntry_glActiveTexture, gActiveTexture, &CountActiveTexture);
    Wrap(t, kGLEntry_glBindTexture, gBindTexture, &CountBindTexture);
    Wrap(t, kGLEntry_glBindBuffer, gBindBuffer, &CountBindBuffer);
    Wrap(t, kGLEntry_glEnable, gEnable, &CountEnable);
    Wrap(t, kGLEntry_glDisable, gDisable, &CountDisable);
    Wrap(t, kGLEntry_glCullFace, gCullFace, &CountCullFace);
}

void MakeScene(GLESApi& api)
{
    // The vertex source goes in as stage 0 and the fragment source as stage 4; CreateProgram takes
    // them as its first and last shader, with 0 for the stages not used.
    const uint32_t vs = api.CreateShader(0, "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n");
    const uint32_t fs = api.CreateShader(4, "#version 450\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    gScene.program = api.CreateProgram(vs, 0, 0, 0, fs);
    api.LinkProgram(gScene.program);
    for (uint32_t& texture : gScene.textures)
        texture = api.CreateTexture(2);
    gScene.vertexBuffer = api.CreateBuffer(kGLESBufferArray, 1024, nullptr, GL_STATIC_DRAW);
    gScene.indexBuffer = api.CreateBuffer(kGLESBufferElementArray, 256, nullptr, GL_STATIC_DRAW);
}

// Requests state only; no GL draw is issued. The requests are the same each time, so after the
// first pass a cache has nothing new to send.
void Draw(GLESApi& api)
{
    api.UseProgram(gScene.program);
    for (int unit = 0; unit < 4; ++unit)
        api.BindTextureOnUnit(unit, gScene.textures[unit], 2);
    api.BindBuffer(gScene.vertexBuffer, kGLESBufferArray);
    api.BindElementArrayBuffer(gScene.indexBuffer);
    api.EnableCapability(kGLESCapDepthTest);
    api.DisableCapability(kGLESCapBlend);
    api.SetCullMode(2);
}

// Builds its own GLESApi, so no shadow state carries over from an earlier run. The library may
// call this several times per benchmark, and the slot keeps the figure of the last call.
void RunDraws(benchmark::State& state, bool caching, int slot)
{
    if (!gHaveContext)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    GLESApi api;
    SetUpApi(api);
    if (caching)
        api.ResetState();
    // Read after ResetState, so the calls made by the reset are not charged to the draws. gCalls
    // keeps growing across runs, hence the difference.
    const uint64_t before = gCalls;
    uint64_t draws = 0;
    for (auto _ : state)
    {
        Draw(api);
        ++draws;
    }
    // With no draws the figure is 0 instead of a division by zero.
    gCallsPerDraw[slot] = draws > 0 ? double(gCalls - before) / double(draws) : 0.0;
    state.counters["GLcalls/draw"] = gCallsPerDraw[slot];
}

void BM_CallLayerCaching(benchmark::State& state)
{
    RunDraws(state, true, 0);
}
void BM_CallLayerEveryCall(benchmark::State& state)
{
    RunDraws(state, false, 1);
}
BENCHMARK(BM_CallLayerCaching)->MinTime(0.2);
BENCHMARK(BM_CallLayerEveryCall)->MinTime(0.2);
} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a driver the caller has already set. This has to come before the
    // context is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    SetGLWindowClassName(u"GLESCallLayerBenchmark");
    gHaveContext = CreateMasterGLContext(kGfxLevelCore45) != 0;
    // This GLESApi lives just for the block; what outlasts it is the names stored in gScene.
    if (gHaveContext)
    {
        GLESApi api;
        SetUpApi(api);
        MakeScene(api);
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_CallLayerCaching");
    auto base = reporter.functionTimes.find("BM_CallLayerEveryCall");
    // Either name is missing when a command-line filter leaves its benchmark out. A ratio of 0.25
    // would print as 0.250 (-75.0%).
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("CallLayerCaching / CallLayerEveryCall: time %.3f (%+.1f%%)", ratio,
                    (ratio - 1.0) * 100.0);
        // Slot 1 is the divisor and is still 0 if that benchmark made no draws.
        if (gCallsPerDraw[1] > 0)
            std::printf(", GL calls %.3f (%.1f of %.1f per draw)", gCallsPerDraw[0] / gCallsPerDraw[1],
                        gCallsPerDraw[0], gCallsPerDraw[1]);
        std::printf("\n");
    }
    // Runs after the last benchmark, since RunDraws needs the context.
    if (gHaveContext)
        DestroyMasterGraphicsContext();
    benchmark::Shutdown();
    return 0;
}
