// Compute on the core/ES device, on the offscreen driver: a kernel really writes a buffer
// that reads back, the resource lists a program resolves into, program uniforms, and the
// memory barriers seen through taps on the entry table (issued only where a shader write is
// about to be read, one call per draw or dispatch).

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESCallTap.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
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
// The comma operator lets this initialiser run setenv before main, so the driver is chosen before
// a test creates a device. The last argument 0 leaves a value already in the environment alone, so
// a run can still pick another driver.
const bool kComputeOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Each invocation writes 3 * index + base into the storage buffer "Results".
const char kFillKernel[] = "#version 430\n"
                           "layout(local_size_x = 4) in;\n"
                           "uniform uint base;\n"
                           "layout(std430, binding = 0) buffer Results { uint values[]; };\n"
                           "void main() { uint i = gl_GlobalInvocationID.x; values[i] = 3u * i + base; }\n";
// Adds one buffer into another.
const char kAddKernel[] = "#version 430\n"
                          "layout(local_size_x = 4) in;\n"
                          "layout(std430, binding = 0) buffer Target { uint target[]; };\n"
                          "layout(std430, binding = 1) readonly buffer Source { uint source[]; };\n"
                          "void main() { uint i = gl_GlobalInvocationID.x; target[i] += source[i]; }\n";

// The call log prints arguments in decimal, so the tests compare against "glMemoryBarrier 512" for
// this bit and "glMemoryBarrier 8192" for the storage bit below.
constexpr uint32_t kBufferUpdateBit = 0x200;
constexpr uint32_t kShaderStorageBit = 0x2000;

// Every test gets its own device. A test builds kernels with Program, creates its buffers, turns
// the taps on with StartTaps and then looks at the log after each Dispatch or ReadBack. TearDown
// destroys the programs; buffers are not tracked, so a test destroys the ones it made.
class GLESComputeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The context setup and the error details are global, so they are reset before and after
        // each test. The details must start empty because the skip message prints them as the
        // reason why no context was made.
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        TextureIdMap::Initialize();
        // Reflected names become property ids.
        if (!IsPropertyNameTableInitialized())
            InitializePropertyNameTable(nullptr);
        ::testing::internal::CaptureStdout();
        // The pointer may be null when no context can be had; HasCompute turns that into a skip.
        // Whatever the creation prints is captured and dropped.
        m_Device.reset(static_cast<GfxDeviceGLES*>(
            CreateGfxDeviceGLES(kGfxLevelCore45, DisplaySettingsFromCommandLine())));
        ::testing::internal::GetCapturedStdout();
        // The log is a global shared between tests. Assigning a fresh one puts all its members
        // back to their defaults, not only the recorded calls.
        g_GLCallLog = GLCallLog();
    }
    void TearDown() override
    {
        // SetUp may have left no device, and then only the global state has to be put back.
        if (m_Device != nullptr)
        {
            // The entry table is reached through the device, so the taps come off, and the
            // programs are destroyed, before the device itself goes.
            TapGLESDrawEntries(m_Device->GetApi().Entries(), false);
            for (ComputeProgramHandle& program : m_Programs)
                m_Device->DestroyComputeProgram(program);
        }
        m_Device.reset();
        // SetUp reads the display settings from the command line, so an empty one is left for the
        // next test.
        SetupArgv(0, nullptr);
        ResetGLContextSetupForTests();
        ClearErrorDetails();
    }

    // The null check comes first: the capabilities are asked only once a device exists.
    bool HasCompute() const { return m_Device != nullptr && GetGraphicsCaps().supportsComputeShaders; }
    ComputeProgramHandle Program(const char* text)
    {
        // The length is that of the text without its terminating zero.
        ComputeProgramHandle program =
            m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
        // Only valid handles are kept for TearDown. The caller still receives an invalid one,
        // which is how the test of a broken kernel sees the failure.
        if (program.IsValid())
            m_Programs.push_back(program);
        return program;
    }
    void StartTaps()
    {
        // Called after programs and buffers are made, so that the calls of their creation stay out
        // of the counts. The log is cleared last and starts empty.
        TapGLESDrawEntries(m_Device->GetApi().Entries(), true);
        g_GLCallLog.Clear();
    }
    std::vector<uint32_t> ReadBack(ComputeBufferID buffer, size_t count)
    {
        // The fill value is none of the expected results, so a read that writes nothing shows up
        // as a mismatch. Elements are 32 bits wide, hence count * 4 bytes.
        std::vector<uint32_t> values(count, 0xFFFFFFFFu);
        m_Device->GetComputeBufferData(buffer, values.data(), count * 4);
        return values;
    }
    // Binds the buffers as the kernel's outputs (written) and inputs (read) and dispatches.
    void Dispatch(ComputeProgramHandle program, std::vector<std::pair<ComputeBufferID, uint32_t>> outputs,
                  std::vector<std::pair<ComputeBufferID, int>> inputs, unsigned groups)
    {
        // These are parallel arrays: entry i of each one describes the same binding. Outputs {{3,
        // 0}} with inputs {{2, 1}} become outIds {3}, outBinds {0}, inIds {2}, inBinds {1} and
        // inCounters {-1}.
        std::vector<ComputeBufferID> outIds, inIds;
        std::vector<uint32_t> outBinds;
        std::vector<int> inBinds, inCounters;
        std::vector<TextureID> outTextures;
        for (const auto& output : outputs)
        {
            outIds.push_back(output.first);
            outBinds.push_back(output.second);
            // An output entry has both a buffer and a texture id; the texture is 0 because these
            // kernels write buffers only.
            outTextures.push_back(0);
        }
        for (const auto& input : inputs)
        {
            inIds.push_back(input.first);
            inBinds.push_back(input.second);
            // None of these kernels declares a counter, so there is no counter binding to give.
            inCounters.push_back(-1);
        }
        // The resources have to be set before the dispatch that uses them. Inputs and outputs go
        // in separate lists, and this split tells the device which buffers the kernel will have
        // written. An empty list is passed as a count of 0.
        m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, unsigned(inIds.size()),
                                         inIds.data(), inBinds.data(), inCounters.data(),
                                         unsigned(outIds.size()), outIds.data(), outTextures.data(), nullptr,
                                         outBinds.data(), nullptr);
        // Only x varies. With a local size of 4, 4 groups make 16 invocations, one for each
        // element of a 16-element buffer.
        m_Device->DispatchComputeProgram(program, groups, 1, 1);
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::vector<ComputeProgramHandle> m_Programs;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test body. The statement is left open so that the caller's semicolon ends it.
#define SKIP_WITHOUT_COMPUTE()                                                                               \
    if (!HasCompute())                                                                                       \
    GTEST_SKIP() << "no OpenGL context with compute shaders here: " << GetErrorDetails()

TEST_F(GLESComputeTest, AKernelsBufferReadsBackAfterOneBufferUpdateBarrierAndASecondReadNeedsNone)
{
    SKIP_WITHOUT_COMPUTE();
    ComputeProgramHandle program = Program(kFillKernel);
    ASSERT_TRUE(program.IsValid());
    ComputeKernelLists kernel;
    std::vector<ComputeProgramParameter> values;
    std::vector<ComputeConstantBufferInfo> constantBuffers;
    // Setting a uniform needs the parameter description filled in here, so the program is resolved
    // before SetComputeUniform. The storage buffer is listed under its block name "Results", not
    // under the name of the array inside it.
    m_Device->ResolveComputeProgramResources(program, kernel, &values, &constantBuffers, false);
    ASSERT_EQ(kernel.storageBuffers.size(), 1u);
    EXPECT_EQ(kernel.storageBuffers[0].nameId, PropertyNameToID("Results"));
    EXPECT_EQ(kernel.storageBuffers[0].binding, 0);
    ASSERT_EQ(values.size(), 1u);
    const ComputeProgramParameter base = values[0];
    EXPECT_EQ(base.nameId, PropertyNameToID("base"));
    EXPECT_EQ(base.type, 3); // unsigned
    // A single uint is one row, one column and one array element, so the product is 1.
    EXPECT_EQ(base.rows * base.columns * base.arraySize, 1);

    // With base 7 the kernel writes 3 * i + 7: element 0 is 7 and element 15 is 52.
    const uint32_t seven = 7;
    m_Device->SetComputeUniform(program, base, 4, &seven);
    // Buffer 1 has 16 elements of 4 bytes, matching the 4 groups of 4 invocations dispatched
    // below.
    m_Device->CreateComputeBuffer(1, 16, 4, 0);
    StartTaps();
    Dispatch(program, {{1, 0u}}, {}, 4);
    EXPECT_EQ(GLCallsStartingWith("glDispatchCompute").size(), 1u);
    EXPECT_TRUE(GLCallsStartingWith("glMemoryBarrier").empty()) << "nothing was written before the dispatch";

    // Cleared between the dispatch and the read, so a barrier found next can only come from the
    // read.
    g_GLCallLog.Clear();
    const std::vector<uint32_t> first = ReadBack(1, 16);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(first[i], 3 * i + 7) << i;
    // Comparing the whole list checks the number of calls and the bits at once: exactly one
    // barrier, carrying the buffer update bit alone.
    EXPECT_EQ(GLCallsStartingWith("glMemoryBarrier"),
              std::vector<std::string>{"glMemoryBarrier " + std::to_string(kBufferUpdateBit)});

    // No kernel has written since the first read, whose barrier already covered the write, so the
    // second read returns the same values without another.
    g_GLCallLog.Clear();
    EXPECT_EQ(ReadBack(1, 16), first);
    EXPECT_TRUE(GLCallsStartingWith("glMemoryBarrier").empty());
    m_Device->DestroyComputeBuffer(1);
}

TEST_F(GLESComputeTest, AWrittenBufferReadByTheNextDispatchGetsOneStorageBarrierAndAnUnwrittenOneNone)
{
    SKIP_WITHOUT_COMPUTE();
    ComputeProgramHandle fill = Program(kFillKernel);
    ComputeProgramHandle add = Program(kAddKernel);
    ASSERT_TRUE(fill.IsValid() && add.IsValid());
    ComputeKernelLists kernel;
    std::vector<ComputeProgramParameter> values;
    m_Device->ResolveComputeProgramResources(fill, kernel, &values, nullptr, false);
    ASSERT_FALSE(values.empty());
    // With base 1 both fill dispatches write 3 * i + 1, that is 1, 4, 7 and so on.
    const uint32_t one = 1;
    m_Device->SetComputeUniform(fill, values[0], 4, &one);
    // Eight elements each, for 2 groups of 4 invocations.
    for (ComputeBufferID id : {1, 2, 3})
        m_Device->CreateComputeBuffer(id, 8, 4, 0);

    StartTaps();
    // Two dispatches write buffers 1 and 2; the third reads only buffer 2.
    Dispatch(fill, {{1, 0u}}, {}, 2);
    // Buffers 1 and 2 have both been written by now, but neither has been read, so no barrier is
    // due yet.
    Dispatch(fill, {{2, 0u}}, {}, 2);
    Dispatch(add, {{3, 0u}}, {{2, 1}}, 2);
    // The log covers all three dispatches, so this also shows that the two fills issued no
    // barrier. The single call belongs to the third, whose input, buffer 2, was written by a
    // kernel.
    EXPECT_EQ(GLCallsStartingWith("glMemoryBarrier"),
              std::vector<std::string>{"glMemoryBarrier " + std::to_string(kShaderStorageBit)});
    // Reading buffer 2 again after that barrier needs none.
    g_GLCallLog.Clear();
    Dispatch(add, {{3, 0u}}, {{2, 1}}, 2);
    EXPECT_TRUE(GLCallsStartingWith("glMemoryBarrier").empty());

    // Buffer 3 has had buffer 2 added twice, and the expected values count from zero: element 2 is
    // 7 + 7 = 14.
    const std::vector<uint32_t> sum = ReadBack(3, 8);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(sum[i], 2 * (3 * i + 1)) << i;
    for (ComputeBufferID id : {1, 2, 3})
        m_Device->DestroyComputeBuffer(id);
}

TEST_F(GLESComputeTest, AnIndirectDrawAfterAKernelWroteItsArgumentsWaitsWithTheCommandBarrier)
{
    SKIP_WITHOUT_COMPUTE();
    // The kernel writes draw arguments: 3 vertices, 1 instance, first 0, base instance 0.
    const char text[] = "#version 430\nlayout(local_size_x = 1) in;\n"
                        "layout(std430, binding = 0) buffer Args { uint args[4]; };\n"
                        "void main() { args[0] = 3u; args[1] = 1u; args[2] = 0u; args[3] = 0u; }\n";
    ComputeProgramHandle program = Program(text);
    ASSERT_TRUE(program.IsValid());
    // Four elements of 4 bytes hold the four arguments the kernel writes. The flag marks the
    // buffer as a source of indirect draw arguments.
    m_Device->CreateComputeBuffer(5, 4, 4, kGLESComputeBufferIndirectArguments);
    StartTaps();
    Dispatch(program, {{5, 0u}}, {}, 1);
    // The dispatch's own calls are dropped, so the barrier looked at below is the one of the draw.
    g_GLCallLog.Clear();
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 5, 0);
    const std::vector<std::string> barriers = GLCallsStartingWith("glMemoryBarrier");
    ASSERT_EQ(barriers.size(), 1u);
    // The bits are the decimal number after the call's name: "glMemoryBarrier 64" gives 64, which
    // is 0x40.
    const uint32_t bits = uint32_t(std::stoul(barriers[0].substr(std::strlen("glMemoryBarrier "))));
    EXPECT_EQ(bits, 0x40u) << "the command barrier alone: the draw reads the arguments, no storage";
    // The 4 is GL_TRIANGLES and the 0 is the byte offset of the arguments in the buffer.
    EXPECT_EQ(GLCallsStartingWith("glDrawArraysIndirect"),
              std::vector<std::string>{"glDrawArraysIndirect 4 0"});
    // The arguments were not written again: the next indirect draw waits for nothing.
    g_GLCallLog.Clear();
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 5, 0);
    EXPECT_TRUE(GLCallsStartingWith("glMemoryBarrier").empty());
    m_Device->DestroyComputeBuffer(5);
}

TEST_F(GLESComputeTest, UniformsWithTooManyValuesAreSetAndWarnedWithTooFewNotSet)
{
    SKIP_WITHOUT_COMPUTE();
    const char text[] = "#version 430\nlayout(local_size_x = 1) in;\nuniform vec4 tint;\n"
                        "layout(std430, binding = 0) buffer Out { vec4 result; };\n"
                        "void main() { result = tint; }\n";
    ComputeProgramHandle program = Program(text);
    ASSERT_TRUE(program.IsValid());
    ComputeKernelLists kernel;
    std::vector<ComputeProgramParameter> values;
    m_Device->ResolveComputeProgramResources(program, kernel, &values, nullptr, false);
    ASSERT_EQ(values.size(), 1u);
    // A vec4 is described as a column: four rows and one column, so four floats are expected.
    EXPECT_EQ(values[0].rows, 4);
    EXPECT_EQ(values[0].columns, 1);
    // The kernel copies the uniform into the buffer, which reads back.
    m_Device->CreateComputeBuffer(9, 1, 16, 0);
    // Dispatching and reading back is the way to see what value the program really holds. The -1
    // fill would remain if the read wrote nothing.
    auto read = [&]
    {
        Dispatch(program, {{9, 0u}}, {}, 1);
        std::vector<float> out(4, -1.0f);
        m_Device->GetComputeBufferData(9, out.data(), 16);
        return out;
    };

    struct Case
    {
        size_t floats;
        const char* message;
        std::vector<float> expected;
    };
    // The fifth value, 9, is the excess one: it must be cut off and never reach the result.
    const float five[] = {0.5f, 0.25f, 0.125f, 1.0f, 9.0f};
    const std::vector<Case> cases = {
        {5,
         "ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data "
         "is "
         "being discarded.",
         {0.5f, 0.25f, 0.125f, 1.0f}},
        {3,
         "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set "
         "uniform.",
         {0.5f, 0.25f, 0.125f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        // Zeros are set before the long set, so its expected values can only come from that set.
        // This happens before the capture starts, so the console text belongs to the tested call
        // alone.
        const float zeros[] = {0, 0, 0, 0, 0};
        if (c.floats < 4)
            m_Device->SetComputeUniform(program, values[0], 16, five); // what the short set must keep
        else
            m_Device->SetComputeUniform(program, values[0], 16, zeros);
        ::testing::internal::CaptureStdout();
        // The size is in bytes: 5 floats are 20 bytes, 3 floats are 12, against the 16 of the
        // vec4.
        m_Device->SetComputeUniform(program, values[0], c.floats * 4, five);
        const std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find(c.message), std::string::npos) << c.floats << ": " << console;
        EXPECT_EQ(read(), c.expected) << c.floats;
    }
    m_Device->DestroyComputeBuffer(9);
}

TEST_F(GLESComputeTest, RandomWriteSlotsRefuseIndexEightAndATextureWithoutImageFormatIsNotBound)
{
    SKIP_WITHOUT_COMPUTE();
    ::testing::internal::CaptureStdout();
    // One index past the end and one below zero; neither may leave an active target behind.
    m_Device->SetRandomWriteTargetTexture(8, 5);
    m_Device->SetRandomWriteTargetBuffer(-1, 5);
    std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Random write target index out of bounds"), std::string::npos) << console;
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());

    // A plain texture (no render-texture storage) has no image-unit format.
    m_Device->GetTextureRecord(5)->texture = m_Device->GetApi().CreateTexture(kTexDim2D);
    // Setting the target only records it, so the slot counts as active even though the texture
    // cannot be bound. The format is looked at when a draw is prepared.
    m_Device->SetRandomWriteTargetTexture(2, 5);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
    StartTaps();
    ::testing::internal::CaptureStdout();
    // Random write targets are bound in the preparation of a draw, so calling this alone is
    // enough; no geometry is needed.
    m_Device->BeforeDrawCall();
    console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(
        console.find("Bad render texture format for random writes: Not supported as GL image unit format."),
        std::string::npos)
        << console;
    EXPECT_TRUE(GLCallsStartingWith("glBindImageTexture").empty());

    // The slot is emptied before the texture goes, so no slot refers to a deleted texture.
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    m_Device->DeleteTexture(5);
}

TEST_F(GLESComputeTest, AKernelThatFailsToCompileGivesNoProgramAndUnknownBuffersAreIgnored)
{
    SKIP_WITHOUT_COMPUTE();
    ::testing::internal::CaptureStdout();
    // The undeclared name makes the compile fail. The errors it prints are captured and dropped,
    // since only the handle matters here.
    ComputeProgramHandle broken =
        Program("#version 430\nlayout(local_size_x = 1) in;\nvoid main() { oops; }\n");
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(broken.IsValid());

    // The pattern shows that a read from an unknown buffer leaves the caller's memory as it was,
    // rather than filling it with zeros.
    std::vector<uint32_t> untouched(4, 0xABCDu);
    m_Device->GetComputeBufferData(42, untouched.data(), 16);
    m_Device->SetComputeBufferData(42, untouched.data(), 16);
    // Neither the source nor the destination exists. For these calls the test is that they return
    // without effect.
    m_Device->CopyComputeBufferCount(42, 43, 0);
    m_Device->DestroyComputeBuffer(42);
    EXPECT_EQ(untouched, std::vector<uint32_t>(4, 0xABCDu));

    // Data set from the CPU reads back as it was written.
    m_Device->CreateComputeBuffer(7, 4, 4, 0);
    const uint32_t written[] = {1, 2, 3, 4};
    m_Device->SetComputeBufferData(7, written, sizeof(written));
    EXPECT_EQ(ReadBack(7, 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    m_Device->DestroyComputeBuffer(7);
}
} // namespace
