// A compute shader asset on the core device, on the offscreen driver: the kernel found by
// name fills a compute buffer that reads back, with a value set by name through the asset.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds a compute shader asset by hand, dispatches its kernel on a real device and checks every
// value read back from the buffer. The order is fixed: property names and object classes first,
// then the device, which must be the global one while the shader and buffer live, and the teardown
// in reverse. This constant is initialized before main, so the offscreen video driver is chosen
// before any context exists; a driver already set in the environment is kept.
const bool kComputeAssetOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Each invocation writes 3 * index + base into "Results".
const char kComputeAssetFillKernel[] =
    "#version 430\n"
    "layout(local_size_x = 4) in;\n"
    "uniform uint base;\n"
    "layout(std430, binding = 0) buffer Results { uint values[]; };\n"
    "void main() { uint i = gl_GlobalInvocationID.x; values[i] = 3u * i + base; }\n";

// Called only after InitializePropertyNameTable, which the test runs in its setup.
ShaderLab::FastPropertyName ComputeAssetName(const char* text)
{
    ShaderLab::FastPropertyName name;
    name.Init(text);
    return name;
}
} // namespace

TEST(ComputeShaderGLESTest, AKernelOfTheAssetFillsAComputeBufferThatReadsBack)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    ClearErrorDetails();
    TextureIdMap::Initialize();
    // Read before the table is initialized, so that the end of the test removes the table only if
    // this test created it and leaves one made earlier in the process alone.
    const bool ownsNames = !IsPropertyNameTableInitialized();
    InitializePropertyNameTable(nullptr);
    Object::StaticInitialize();
    classtest::RegisterAbsent<ComputeShader>();
    ::testing::internal::CaptureStdout();
    // Creation happens while stdout is captured, which keeps the device's startup text out of the
    // test output.
    std::unique_ptr<GfxDeviceGLES> device(
        static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45, DisplaySettingsFromCommandLine())));
    ::testing::internal::GetCapturedStdout();
    if (!device || !GetGraphicsCaps().supportsComputeShaders)
    {
        // The device goes before the context setup is reset, the same order as at the end of the
        // test.
        device.reset();
        ResetGLContextSetupForTests();
        GTEST_SKIP() << "no OpenGL context with compute shaders here: " << GetErrorDetails();
    }
    // The previous device is kept so it can be put back before this one is destroyed; the global
    // pointer then never refers to a dead device.
    GfxDevice* previous = SetGfxDevice(device.get());
    {
        auto* shader = static_cast<ComputeShader*>(
            Object::Produce(ComputeShader::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(shader, nullptr);
        // A variant for the core device's level; the asset lists the kernel's output, the
        // device finds its binding and the uniform in the linked program.
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererOpenGLCore;
        // Taken from the caps, so the variant matches the level the device really reports.
        variant.targetLevel = GetGraphicsCaps().glLevel;
        variant.resourcesResolved = true;
        ComputeShaderKernel kernel;
        kernel.name = ComputeAssetName("CSFill");
        // strlen leaves the terminating zero out of the code, so its size is the length of the
        // text.
        kernel.code.assign(kComputeAssetFillKernel,
                           kComputeAssetFillKernel + std::strlen(kComputeAssetFillKernel));
        ComputeShaderResource output;
        output.name = ComputeAssetName("Results");
        output.bindPoint = 5; // replaced by the program's binding
        kernel.outBuffers.push_back(output);
        variant.kernels.push_back(kernel);
        shader->GetVariants().push_back(variant);
        // Runs once the variant is complete: the pushes copy the kernel and variant, so later
        // changes to the locals would not reach the shader. The kernel state checked below is
        // expected to exist after this call.
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);

        const int index = shader->FindKernel(ComputeAssetName("CSFill"));
        ASSERT_EQ(index, 0);
        ASSERT_TRUE(shader->GetKernelState(index)->program.IsValid());
        // The 5 given above has turned into 0, the binding written in the shader source.
        EXPECT_EQ(shader->GetKernelState(index)->outBindPoints[0], 0u);

        ComputeBuffer buffer(16, 4, 0);
        // Every element starts with a pattern outside the expected results, which run from 7 to
        // 52, so an element the kernel missed shows up.
        std::vector<uint32_t> cleared(16, 0xEEEEEEEEu);
        buffer.SetData(cleared.data(), cleared.size() * 4);
        const uint32_t base = 7;
        shader->SetValueParam(ComputeAssetName("base"), 4, &base);
        shader->SetBufferParam(unsigned(index), ComputeAssetName("Results"), buffer.GetBufferID());
        // Four groups of local size 4 make 16 invocations, one for each element of the buffer.
        shader->DispatchComputeShader(unsigned(index), 4, 1, 1);

        std::vector<uint32_t> values(16, 0);
        buffer.GetData(values.data(), values.size() * 4);
        // With base 7, element 0 is 7, element 5 is 22 and element 15 is 52.
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(values[i], 3 * i + 7) << i;

        // Buffer and shader are released while their device is still the global one.
        buffer.Release();
        shader->MainThreadCleanup();
        Object::DestroySingleObject(shader);
    }
    SetGfxDevice(previous);
    device.reset();
    SetupArgv(0, nullptr);
    ResetGLContextSetupForTests();
    ClearErrorDetails();
    if (ownsNames)
        CleanupPropertyNameTable(nullptr);
}
