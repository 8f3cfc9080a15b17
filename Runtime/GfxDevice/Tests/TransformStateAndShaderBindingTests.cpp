// The transform state the devices share, and the binding of a pass's programs through
// GraphicsHelper on devices that can and cannot sit behind the threaded client.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TransformState.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Changes only the translation, elements 12 to 14 of the column-major matrix, and relies on a
// default-constructed matrix being the identity.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TEST(TransformState, ViewResetsTheWorldAndWorldViewIsDerivedOnlyWhenDirty)
{
    BuiltinShaderParamValues builtins;
    TransformState state;
    Matrix4x4f projection;
    // Doubles x only, so the product with the view can be told from the view alone: element 0
    // becomes 2, while the y translation stays 3.
    projection[0] = 2.0f;
    state.SetProjectionMatrix(projection);
    // Set before the view on purpose. SetViewMatrix resets the world matrix, so callers have to
    // set the view first and the world after it.
    state.SetWorldMatrix(Translation(5, 0, 0));
    state.SetViewMatrix(Translation(0, 3, 0), builtins);
    EXPECT_EQ(state.worldMatrix[12], 0.0f) << "a world matrix set before the view is lost";
    EXPECT_EQ(builtins.GetMatrixParam(kShaderMatView)[13], 3.0f);
    EXPECT_EQ(builtins.GetMatrixParam(kShaderMatViewProj)[0], 2.0f) << "projection x view";
    EXPECT_EQ(builtins.GetMatrixParam(kShaderMatViewProj)[13], 3.0f);

    state.SetWorldMatrix(Translation(1, 0, 0));
    state.UpdateWorldViewMatrix(builtins);
    // World (1, 0, 0) and view (0, 3, 0) combine to the translation (1, 3, 0), so both matrices
    // took part.
    EXPECT_EQ(state.worldViewMatrix[12], 1.0f);
    EXPECT_EQ(state.worldViewMatrix[13], 3.0f);
    // The update clears the bits it has dealt with and leaves the projection's, as world-view does
    // not depend on the projection.
    EXPECT_EQ(state.dirtyFlags, uint32_t(TransformState::kProjDirty)) << "the projection bit stays";

    // Without a change nothing is recomputed: a value planted in the result survives.
    state.worldViewMatrix[0] = 42.0f;
    // A recomputation would put 1 back in place of the planted 42.
    state.UpdateWorldViewMatrix(builtins);
    EXPECT_EQ(state.worldViewMatrix[0], 42.0f);
    state.SetProjectionMatrix(projection);
    state.UpdateWorldViewMatrix(builtins);
    EXPECT_EQ(state.worldViewMatrix[0], 42.0f) << "a projection change alone does not touch world-view";
}

// The tests only compare the address of a program, so applying one does no work and returns the
// position it was given.
class StubProgram : public GpuProgram
{
public:
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* values) override
    {
        return values;
    }
};

// Records how a pass reached it.
class BindingDevice : public NullGfxDevice
{
public:
    // The inherited flag decides which of the two overrides below GraphicsHelper::SetShaders
    // calls.
    explicit BindingDevice(bool threadable) { m_IsThreadable = threadable; }
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const*, const ShaderLab::PropertySheet*) override
    {
        ++mainThreadCalls;
        vertexProgram = programs[kShaderVertex];
    }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const*,
                              uint8_t* const buffers[kShaderTypeCount]) override
    {
        ++threadableCalls;
        vertexProgram = programs[kShaderVertex];
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            hadBuffer[stage] = buffers[stage] != nullptr;
            // Each buffer that is handed over must start on a 16-byte boundary; a stage without
            // values has a null pointer and is skipped.
            if (buffers[stage] != nullptr)
                EXPECT_EQ(reinterpret_cast<uintptr_t>(buffers[stage]) % 16, 0u) << stage;
        }
        // The bytes are copied during the call, so the checks made afterwards do not depend on how
        // long the buffer lives. The length is the 96 bytes that the test asserts for its vertex
        // parameters.
        if (buffers[kShaderVertex] != nullptr)
            vertexValues.assign(buffers[kShaderVertex], buffers[kShaderVertex] + 16 + 68 + 12);
    }
    int mainThreadCalls = 0;
    int threadableCalls = 0;
    GpuProgram* vertexProgram = nullptr;
    bool hadBuffer[kShaderTypeCount] = {};
    std::vector<uint8_t> vertexValues;
};

TEST(GraphicsHelper, ThreadableDevicesGetPreparedValueBuffersOthersThePropertyData)
{
    StubProgram vertex, fragment;
    GpuProgramParameters vertexParams, fragmentParams; // the fragment program has no values
    // A built-in name id is a kind bit combined with the index of the parameter, so vectors,
    // matrices and texture bindings with the same index remain distinct.
    const int lodFade = int(ShaderLab::FastPropertyName::kBuiltinVectorBits | kShaderVecLODFade);
    const int projection = int(ShaderLab::FastPropertyName::kBuiltinMatrixBits | kShaderMatProj);
    vertexParams.AddMatrixParam(0, 0, projection, 4, 4);
    vertexParams.AddValueParam(1, 0, 4, lodFade); // packed after the matrix: name ids sort as signed words
    vertexParams.AddTextureParam(0, 0, int(ShaderLab::FastPropertyName::kBuiltinTexEnvBits | 3), kTexDim2D);
    // The vector takes 16 bytes, the matrix 68 (a 4-byte count and 16 floats) and the texture 12.
    // In the buffer the matrix comes first at 0, the vector follows at 68 and the texture at 84,
    // which are the offsets read below.
    ASSERT_EQ(vertexParams.GetValuesSize(), 16 + 68 + 12);
    // Both arrays are indexed by shader stage, so a program and its parameters must sit in the
    // same slot. Stages without a program are null in both.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
    GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &fragmentParams,
                                                      nullptr, nullptr,       nullptr};

    BindingDevice direct(false);
    // No property sheet is passed. The parameters name built-in values only, so the device's own
    // values are enough.
    GraphicsHelper::SetShaders(direct, programs, params, nullptr);
    EXPECT_EQ(direct.mainThreadCalls, 1);
    EXPECT_EQ(direct.threadableCalls, 0);
    EXPECT_EQ(direct.vertexProgram, &vertex);

    BindingDevice threadable(true);
    // These values must be set before SetShaders, which copies them into the buffer while it
    // binds.
    threadable.SetLODFade(0.5f);
    threadable.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatProj) = Translation(7, 0, 0);
    threadable.GetBuiltinParamValues().GetWritableTexEnvParam(3).words[0] = kTexDim2D;
    // Word 3 carries the texture id: the 99 written here is what the binding at the end of the
    // buffer reports.
    threadable.GetBuiltinParamValues().GetWritableTexEnvParam(3).words[3] = 99;
    GraphicsHelper::SetShaders(threadable, programs, params, nullptr);
    EXPECT_EQ(threadable.threadableCalls, 1);
    EXPECT_EQ(threadable.mainThreadCalls, 0);
    EXPECT_TRUE(vertexParams.IsReady());
    EXPECT_TRUE(threadable.hadBuffer[kShaderVertex]);
    EXPECT_FALSE(threadable.hadBuffer[kShaderFragment]) << "no values: no buffer";
    EXPECT_FALSE(threadable.hadBuffer[kShaderGeometry]);
    ASSERT_EQ(threadable.vertexValues.size(), 96u);
    int32_t count = 0;
    float matrix[16];
    // memcpy reads the values out of raw bytes, where a cast pointer would break the aliasing
    // rules.
    std::memcpy(&count, threadable.vertexValues.data(), 4);
    std::memcpy(matrix, threadable.vertexValues.data() + 4, 64);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(matrix[12], 7.0f);
    float fade[4];
    std::memcpy(fade, threadable.vertexValues.data() + 68, 16);
    // The fade was set as the single number 0.5, yet it fills the first two components of the
    // vector.
    EXPECT_EQ(fade[0], 0.5f);
    EXPECT_EQ(fade[1], 0.5f);
    GfxTextureParam binding;
    // Offset 84 is the end of the vector, 68 + 16, and the 12 bytes read here reach exactly to the
    // end of the 96.
    std::memcpy(&binding, threadable.vertexValues.data() + 84, 12);
    EXPECT_EQ(binding.textureID, 99);
}
} // namespace
