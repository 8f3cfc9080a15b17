// Creating a GLSL program on the core/ES device (llvmpipe over SDL's offscreen driver): loaded
// from the program binary cache, against compiling and linking the same pass text from source
// with the cache off. Prints the ratio of the times. The driver keeps its own cache of compiled
// texts, so each compile gets a text no earlier run has used (a comment with a counter after
// the stage blocks, which every stage takes in): a compile as the first run of a shader sees it.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESProgramCache.h"
#include "Runtime/GfxDevice/GLES/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{
GfxDeviceGLES* gDevice = nullptr;
std::string gFolder;
bool gCacheUsable = false;

// A pass text of the size of a lit surface pass: a few uniforms, a block, two samplers.
const char* const kPass =
    "#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nin vec2 in_TEXCOORD0;\n"
    "uniform mat4 glstate_matrix_mvp;\nuniform mat4 zelva_ObjectToWorld;\nout vec3 n;\nout vec2 uv;\n"
    "void main(){ gl_Position = glstate_matrix_mvp * in_POSITION0;"
    " n = mat3(zelva_ObjectToWorld) * in_NORMAL0; uv = in_TEXCOORD0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nlayout(std140) uniform Props { vec4 _Color; vec4 _Lights[8]; };\n"
    "uniform sampler2D _MainTex;\nuniform sampler2D _BumpMap;\nin vec3 n;\nin vec2 uv;\nout vec4 c;\n"
    "void main(){ vec3 l = vec3(0); for (int i = 0; i < 8; ++i) l += max(dot(normalize(n), _Lights[i].xyz), "
    "0.0)"
    " * _Lights[i].w; c = texture(_MainTex, uv) * _Color * vec4(l, 1) + texture(_BumpMap, uv); }\n#endif\n";

void CreateOnce(benchmark::State& state, bool fromCache)
{
    if (gDevice == nullptr || (fromCache && !gCacheUsable))
    {
        state.SkipWithError(gDevice == nullptr ? "no OpenGL context" : "the driver reports no binary format");
        return;
    }
    SetGLESProgramCacheFolderForTests(fromCache ? gFolder : "");
    static uint64_t variant = 0;
    for (auto _ : state)
    {
        const std::string text =
            fromCache ? std::string(kPass) : kPass + ("// " + std::to_string(++variant) + "\n");
        CreateGpuProgramOutput output;
        GlslGpuProgramGLES program(*gDevice, text, output);
        if (!program.IsSupported() || program.LoadedFromBinaryCache() != fromCache)
        {
            state.SkipWithError("the program was not made the way measured");
            break;
        }
    }
}

void BM_ProgramFromBinaryCache(benchmark::State& state)
{
    CreateOnce(state, true);
}
void BM_ProgramFromSource(benchmark::State& state)
{
    CreateOnce(state, false);
}
BENCHMARK(BM_ProgramFromBinaryCache)->MinTime(0.2);
BENCHMARK(BM_ProgramFromSource)->MinTime(0.2);
} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    TextureIdMap::Initialize();
    InitializePropertyNameTable(nullptr);
    if (!IsFileSystemCreated())
        CreateFileSystem();
    std::unique_ptr<GfxDeviceGLES> device(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45)));
    gDevice = device.get();
    if (gDevice != nullptr)
    {
        SetGfxDevice(gDevice);
        gFolder = (std::filesystem::temp_directory_path() / "glsl-program-cache-benchmark").string();
        std::filesystem::remove_all(gFolder);
        std::filesystem::create_directories(gFolder);
        // The first build from source writes the file the cached runs load.
        SetGLESProgramCacheFolderForTests(gFolder);
        CreateGpuProgramOutput output;
        GlslGpuProgramGLES warm(*gDevice, kPass, output);
        gCacheUsable = GetGraphicsCaps().gles.programBinary && warm.IsSupported();
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_ProgramFromBinaryCache");
    auto base = reporter.functionTimes.find("BM_ProgramFromSource");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("ProgramFromBinaryCache / ProgramFromSource: time %.3f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    else if (!gCacheUsable)
        std::printf("ProgramFromBinaryCache skipped: the driver reports no program binary format\n");
    SetGLESProgramCacheFolderForTests("");
    if (gDevice != nullptr)
    {
        SetGfxDevice(nullptr);
        device.reset();
        std::filesystem::remove_all(gFolder);
    }
    benchmark::Shutdown();
    return 0;
}
