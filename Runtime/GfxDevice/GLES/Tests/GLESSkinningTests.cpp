// Transform-feedback skinning on the core/ES device, on the offscreen driver: the storage a
// bone count gets, the generated programs and their cache, and skinned vertices captured by
// the GPU against the same skinning done on the CPU, for each storage kind.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESSkinning.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Runs before main, as SDL reads the variable when its video part starts. A value already in the
// environment wins.
const bool kSkinningOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Each test runs on a real device made in SetUp. Pose and vertex buffers made through Poses and
// Vertices belong to the fixture, and a test must not delete them itself.
class GLESSkinningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The generated-program cache comes with the start-up list.
        StartupCallbackRegistry::ExecuteInitializations();
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        TextureIdMap::Initialize();
        ::testing::internal::CaptureStdout();
        // The result is null when no context can be made. SetUp does not fail then; the macro at
        // the top of each test turns it into a skip.
        m_Device.reset(static_cast<GfxDeviceGLES*>(
            CreateGfxDeviceGLES(kGfxLevelCore45, DisplaySettingsFromCommandLine())));
        ::testing::internal::GetCapturedStdout();
        // ChooseStorage edits the global caps, so the values in force once the device exists are
        // kept for TearDown to put back.
        if (m_Device != nullptr)
            m_SavedCaps = GetGraphicsCaps().gles;
    }
    // This also runs after a skip, when there may be no device. Buffers are deleted through the
    // device, so both loops must finish before m_Device is reset.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            GetGraphicsCaps().gles = m_SavedCaps;
            for (GPUSkinPoseBuffer* poses : m_Poses)
                m_Device->DeleteSkinPoseBuffer(poses);
            for (VertexBuffer* buffer : m_Buffers)
                m_Device->DeleteVertexBuffer(buffer);
        }
        m_Device.reset();
        SetupArgv(0, nullptr);
        ResetGLContextSetupForTests();
        ClearErrorDetails();
    }
    bool HasTransformFeedback() const
    {
        return m_Device != nullptr && GetGraphicsCaps().supportsTransformFeedback;
    }
    GPUSkinPoseBuffer* Poses()
    {
        GPUSkinPoseBuffer* poses = m_Device->CreateSkinPoseBuffer();
        // A null result is returned but not stored, so TearDown deletes only buffers that exist.
        if (poses != nullptr)
            m_Poses.push_back(poses);
        return poses;
    }
    // One mode serves both mode parameters of the update. Null data with a size is how the
    // skinning test gets a destination that the GPU will fill.
    VertexBuffer* Vertices(const void* data, int size, GfxBufferMode mode = kGfxBufferModeStatic)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(buffer, mode, mode, size, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // Storage limits that choose each kind for up to 56 bones: a uniform array (1024 vertex
    // uniform components), else (40 components: room for none) a uniform buffer or a texture.
    void ChooseStorage(int kind)
    {
        GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        // Call this before UpdateSkinPoseBuffer, which reads the limits when it makes storage. The
        // texture has no setting of its own: it is what remains when 40 components are too few and
        // buffer skinning is off.
        gles.maxVertexUniformComponents = kind == kGLESBoneStorageUniformArray ? 1024 : 40;
        gles.uniformBufferSkinning = kind == kGLESBoneStorageUniformBuffer;
        gles.maxUniformBlockSize = 16384;
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::vector<GPUSkinPoseBuffer*> m_Poses;
    std::vector<VertexBuffer*> m_Buffers;
    GraphicsCapsGLES m_SavedCaps;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body. Use it as a statement of its own.
#define SKIP_WITHOUT_TRANSFORM_FEEDBACK()                                                                    \
    if (!HasTransformFeedback())                                                                             \
    GTEST_SKIP() << "no OpenGL context with transform feedback here: " << GetErrorDetails()

// Every bone differs from the others, so a wrong index changes the result: bone 0 turns by 0.3 and
// moves by (0, 0, -1), bone 3 turns by 1.2 and moves by (3, 1.5, -1). The matrices are rigid, so
// normals can go through them without an inverse transpose.
std::vector<Matrix4x4f> SkinningBones(int count)
{
    std::vector<Matrix4x4f> bones(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f& m = bones[size_t(i)];
        m.SetIdentity();
        // A rotation about z by a bone's own angle, then a translation of its own.
        const float angle = 0.3f * float(i + 1);
        // Get takes the row first and then the column; the translation sits in column 3.
        m.Get(0, 0) = std::cos(angle);
        m.Get(0, 1) = -std::sin(angle);
        m.Get(1, 0) = std::sin(angle);
        m.Get(1, 1) = std::cos(angle);
        m.Get(0, 3) = float(i);
        m.Get(1, 3) = 0.5f * float(i);
        m.Get(2, 3) = -1.0f;
    }
    return bones;
}

TEST_F(GLESSkinningTest, BoneCountsRoundToEightAndTheLimitsChooseTheStorage)
{
    SKIP_WITHOUT_TRANSFORM_FEEDBACK();
    const std::vector<Matrix4x4f> bones = SkinningBones(64);
    struct Case
    {
        int kind;
        const char* name;
    };
    for (const Case& c :
         {Case{kGLESBoneStorageUniformArray, "1024 components: uniform array"},
          Case{kGLESBoneStorageUniformBuffer, "256 components, buffer skinning: uniform buffer"},
          Case{kGLESBoneStorageTexture, "256 components, no buffer skinning: texture"}})
    {
        ChooseStorage(c.kind);
        // A new pose buffer for each kind, because one that already has storage may keep its kind
        // when the limits change.
        GPUSkinPoseBuffer* poses = Poses();
        ASSERT_NE(poses, nullptr);
        // 50 bones round up to the next multiple of 8, which is 56.
        m_Device->UpdateSkinPoseBuffer(poses, bones.data(), 50);
        EXPECT_EQ(GetGLESSkinPoseBufferBoneCount(poses), 56) << c.name;
        EXPECT_EQ(GetGLESSkinPoseBufferStorageKind(poses), c.kind) << c.name;
    }

    // Growing to 64 bones keeps a uniform array that still fits; shrinking keeps it too.
    ChooseStorage(kGLESBoneStorageUniformArray);
    GPUSkinPoseBuffer* poses = Poses();
    m_Device->UpdateSkinPoseBuffer(poses, bones.data(), 50);
    GetGraphicsCaps().gles.uniformBufferSkinning = true; // would be chosen for new storage
    m_Device->UpdateSkinPoseBuffer(poses, bones.data(), 64);
    EXPECT_EQ(GetGLESSkinPoseBufferBoneCount(poses), 64);
    EXPECT_EQ(GetGLESSkinPoseBufferStorageKind(poses), kGLESBoneStorageUniformArray);
    // 3 bones round up to 8. The reported count goes down although the kind of storage stays.
    m_Device->UpdateSkinPoseBuffer(poses, bones.data(), 3);
    EXPECT_EQ(GetGLESSkinPoseBufferBoneCount(poses), 8);
    EXPECT_EQ(GetGLESSkinPoseBufferStorageKind(poses), kGLESBoneStorageUniformArray);
}

TEST_F(GLESSkinningTest, GeneratedProgramsAreSharedByKeyAndCaptureTheirChannelsInOrder)
{
    SKIP_WITHOUT_TRANSFORM_FEEDBACK();
    const uint32_t positionAndNormal = 1u | 2u;
    // The arguments are the channel mask, the bones per vertex, the bone count and the storage
    // kind. Equal arguments must give the same pointer, as a program is compiled only once for
    // each combination.
    const GLESSkinningProgram* first =
        m_Device->GetSkinningProgram(positionAndNormal, 2, 56, kGLESBoneStorageUniformArray);
    const GLESSkinningProgram* second =
        m_Device->GetSkinningProgram(positionAndNormal, 2, 56, kGLESBoneStorageUniformArray);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(m_Device->GetSkinningProgram(positionAndNormal, 4, 56, kGLESBoneStorageUniformArray), first);

    // The varyings follow the order of the channel bits. That order is also the layout of the
    // captured vertex, so position comes first and normal after it.
    const std::vector<const char*> varyings = GetGLESSkinningVaryings(positionAndNormal);
    EXPECT_EQ(std::vector<std::string>(varyings.begin(), varyings.end()),
              (std::vector<std::string>{"out_pos", "out_normal"}));
    // Channels that are not asked for leave no gap: with bits 1 and 0x80 the tangent is the second
    // entry.
    EXPECT_EQ(std::string(GetGLESSkinningVaryings(1u | 0x80u)[1]), "out_tangent");
    // The key keeps every term: a bone count that needs more than 32 bits of the product.
    EXPECT_EQ(GetGLESSkinningProgramKey(1, 2, 1 << 10, 1), 1u + 2u * 65536u + 524288u + (uint64_t(1) << 35));
    const std::string text =
        GenerateGLESSkinningVertexShader(positionAndNormal, 2, 56, kGLESBoneStorageTexture);
    EXPECT_NE(text.find("const int max_bone_count = 56;\n"), std::string::npos);
    // Two bones per vertex choose the two-component types, ivec2 for indices and vec2 for weights.
    // Locations 4 and 5 have to match the attributes bound for skinning.
    EXPECT_NE(
        text.find(
            "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n"),
        std::string::npos);
    EXPECT_NE(text.find("uniform highp sampler2D bones;\n"), std::string::npos);
    EXPECT_EQ(text.find("out_tangent"), std::string::npos);
}

TEST_F(GLESSkinningTest, SkinnedPositionsAndNormalsMatchTheCPUForEveryStorageKind)
{
    SKIP_WITHOUT_TRANSFORM_FEEDBACK();
    // Four vertices, position and normal interleaved (stride 24).
    const float source[] = {1,  0,  0,    0, 0, 1, 0,     1, 0,  1, 0, 0,
                            -1, -1, 0.5f, 0, 1, 0, 0.25f, 2, -3, 0, 0, -1};
    // Two bones a vertex: weights (2 floats), then indices (2 ints), stride 16.
    struct Influence
    {
        float weights[2];
        int32_t indices[2];
    };
    const Influence influences[] = {
        {{1.0f, 0.0f}, {0, 1}}, {{0.5f, 0.5f}, {1, 2}}, {{0.25f, 0.75f}, {3, 0}}, {{0.6f, 0.4f}, {2, 3}}};
    const std::vector<Matrix4x4f> bones = SkinningBones(4);
    // The inputs do not depend on the storage kind, so the two buffers are shared by all rounds;
    // poses and destination are new in each.
    VertexBuffer* sourceBuffer = Vertices(source, sizeof(source));
    VertexBuffer* weightBuffer = Vertices(influences, sizeof(influences));

    for (int kind : {kGLESBoneStorageUniformArray, kGLESBoneStorageUniformBuffer, kGLESBoneStorageTexture})
    {
        ChooseStorage(kind);
        GPUSkinPoseBuffer* poses = Poses();
        m_Device->UpdateSkinPoseBuffer(poses, bones.data(), int(bones.size()));
        ASSERT_EQ(GetGLESSkinPoseBufferStorageKind(poses), kind);
        // The captured vertices have the same layout as the source, position and normal in 24
        // bytes, so 4 vertices need the same 96 bytes.
        VertexBuffer* destination = Vertices(nullptr, sizeof(source), kGfxBufferModeDynamic);
        VertexStreamSource stream;
        stream.buffer = sourceBuffer;
        stream.stride = 24;
        ::testing::internal::CaptureStdout();
        m_Device->SkinOnGPU(stream, weightBuffer, poses, destination, 4, 2, 1u | 2u, true);
        // Messages are captured from standard output, so an error reported there fails the test
        // with its text even if the numbers happen to match.
        const std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;

        DataBufferGLES* captured = dynamic_cast<VertexBufferGLES*>(destination)->GetDataBuffer();
        ASSERT_NE(captured, nullptr);
        // The filler value makes every comparison fail if the buffer cannot be mapped, where zeros
        // could pass for a few components.
        std::vector<float> out(24, -99.0f);
        if (const void* mapped = captured->Map(0, sizeof(source), GL_MAP_READ_BIT))
        {
            std::memcpy(out.data(), mapped, sizeof(source));
            captured->Unmap();
        }
        for (int v = 0; v < 4; ++v)
        {
            const Influence& in = influences[v];
            Vector3f position(0, 0, 0), normal(0, 0, 0);
            // The reference result is the weighted sum over both bones. Vertex 0 has its whole
            // weight on bone 0, so (1, 0, 0) becomes (cos 0.3, sin 0.3, -1), about (0.955, 0.296,
            // -1). Normals use MultiplyVector3, which leaves out the translation.
            for (int b = 0; b < 2; ++b)
            {
                const Matrix4x4f& m = bones[size_t(in.indices[b])];
                const Vector3f p(source[v * 6 + 0], source[v * 6 + 1], source[v * 6 + 2]);
                const Vector3f n(source[v * 6 + 3], source[v * 6 + 4], source[v * 6 + 5]);
                position += m.MultiplyPoint3(p) * in.weights[b];
                normal += m.MultiplyVector3(n) * in.weights[b];
            }
            // A blend of turned unit normals is shorter than 1. Vertex 1 mixes turns of 0.6 and
            // 0.9 equally, which gives a length of cos 0.15, about 0.989, so the sum is normalized
            // to compare with the shader's output.
            normal = Normalize(normal);
            for (int axis = 0; axis < 3; ++axis)
            {
                // Six floats per vertex: the position at v * 6 and the normal 3 further on. The
                // tolerance leaves room for rounding that differs between GPU and CPU.
                EXPECT_NEAR(out[size_t(v * 6 + axis)], position[axis], 1e-4f)
                    << "kind " << kind << " vertex " << v;
                EXPECT_NEAR(out[size_t(v * 6 + 3 + axis)], normal[axis], 1e-4f)
                    << "kind " << kind << " vertex " << v;
            }
        }
    }
}
} // namespace
