/*
 * Checks the D3D11 constant buffer cache through the device that owns it, from two sides: the
 * calls recorded by the context and the cache's own records. A test declares a buffer by name and
 * size with SetCBInfo, claims a stage slot with FindAndBindCB, writes into the shadow copy, and
 * then lets UpdateBuffers do the native mapping and binding. Nothing native is expected before
 * UpdateBuffers, so the order of these calls matters. The call log accumulates until ClearCalls,
 * which the tests call before a step whose calls they count from zero.
 */
#include "Runtime/GfxDevice/D3D/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace d3d;

namespace
{
// A device over the in-memory layer with its context recording calls; the device object
// owns the constant buffers.
class D3D11ConstantBuffersTest : public ::testing::Test
{
protected:
    // The command line is replaced by the bare program name because the display settings are read
    // from it, so switches given to the test program itself do not reach the device. The assertion
    // leaves SetUp before a null device could be used.
    void SetUp() override
    {
        const char* arguments[] = {"zelva_runner"};
        SetupArgv(1, arguments);
        GfxDevice* device = CreateGfxDeviceD3D11(DisplaySettingsFromCommandLine());
        ASSERT_NE(device, nullptr);
        m_Device.reset(static_cast<GfxDeviceD3D11*>(device));
        Context()->SetCallRecording(true);
    }
    void TearDown() override
    {
        // The device goes first, then the results that were set but not consumed are dropped, so
        // that they cannot fail a native call in the next test.
        m_Device.reset();
        ClearD3D11NextResultsForTests();
    }
    ID3D11DeviceContext* Context() { return GetD3D11Context(); }
    ConstantBuffersD3D11& Buffers() { return m_Device->GetConstantBuffers(); }
    size_t Count(const char* name) { return Context()->CountCalls(name); }

    std::unique_ptr<GfxDeviceD3D11> m_Device;
};

// Type 0 leaves floats in the buffer and type 1 converts them to integers, as the stream test
// shows. A matrix is made by setting isMatrix on the result.
GpuProgramParameters::ValueParameter Vector(int offset, int type, int columns)
{
    GpuProgramParameters::ValueParameter param;
    param.index = offset;
    param.type = type;
    param.columns = static_cast<uint8_t>(columns);
    return param;
}

// Appends the four raw bytes of each float without padding, so four floats advance the stream by
// 16 bytes. The copy goes through memcpy because a byte stream gives no alignment for a float.
void PutFloats(std::vector<std::uint8_t>& stream, std::initializer_list<float> values)
{
    for (float value : values)
    {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        stream.insert(stream.end(), bytes, bytes + 4);
    }
}
} // namespace

TEST_F(D3D11ConstantBuffersTest, SameNameAndSizeShareOneNativeBuffer)
{
    ConstantBuffersD3D11& buffers = Buffers();
    // The second call repeats both name and size and adds nothing, while the third differs in size
    // alone and makes a second record. The three calls therefore leave a count of 2.
    buffers.SetCBInfo(5, 64);
    buffers.SetCBInfo(5, 64);
    buffers.SetCBInfo(5, 128);
    ASSERT_EQ(buffers.GetCount(), 2u);
    // The answer is the record's index in the order of declaration: 5 with 64 bytes is 0, 5 with
    // 128 bytes is 1, and an undeclared name gives -1.
    EXPECT_EQ(buffers.FindAndBindCB(5, 1, 0, 64), 0);
    EXPECT_EQ(buffers.FindAndBindCB(5, 1, 0, 128), 1);
    EXPECT_EQ(buffers.FindAndBindCB(6, 1, 0, 64), -1);
    const ConstantBuffersD3D11::ConstantBuffer& record = buffers.GetBuffer(0);
    ASSERT_NE(record.buffer, nullptr);
    EXPECT_NE(record.buffer, buffers.GetBuffer(1).buffer);
    const D3D11_BUFFER_DESC& desc = record.buffer->Desc();
    EXPECT_EQ(desc.ByteWidth, 64u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(desc.BindFlags, D3D11_BIND_CONSTANT_BUFFER);
    EXPECT_EQ(desc.CPUAccessFlags, D3D11_CPU_ACCESS_WRITE);
    EXPECT_EQ(record.buffer->GetDebugName(), "ConstantBuffer-5-64");
    // A new shadow copy starts as zeros, so a constant that has not been written is uploaded as 0.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(record.data[i], 0) << i;
}

// Uploading and binding are decided separately: changed bytes cause a map, and a slot the context
// does not hold yet causes a bind. The steps below change one of the two at a time.
TEST_F(D3D11ConstantBuffersTest, UploadsOnlyChangesAndBindsOnlyWhatIsNotBound)
{
    ConstantBuffersD3D11& buffers = Buffers();
    buffers.SetCBInfo(7, 32);
    // The same buffer is claimed by stage 1 at slot 2 and by stage 2 at slot 0, which gives one
    // vertex and one pixel bind but a single map. The context's GetConstantBuffer counts stages
    // differently: 0 is vertex and 1 is pixel.
    const int index = buffers.FindAndBindCB(7, 1, 2, 32);
    buffers.FindAndBindCB(7, 2, 0, 32);
    const float value[4] = {1, 2, 3, 4};
    buffers.SetCBConstant(index, 16, value, 16);
    Context()->ClearCalls();
    buffers.UpdateBuffers();
    ID3D11Buffer* native = buffers.GetBuffer(0).buffer;
    EXPECT_EQ(Count("Map"), 1u);
    EXPECT_EQ(Count("Unmap"), 1u);
    EXPECT_EQ(Count("VSSetConstantBuffers"), 1u);
    EXPECT_EQ(Count("PSSetConstantBuffers"), 1u);
    EXPECT_EQ(Context()->GetConstantBuffer(0, 2), native);
    EXPECT_EQ(Context()->GetConstantBuffer(1, 0), native);
    // What the discarding map handed out holds the whole shadow copy.
    EXPECT_EQ(0, std::memcmp(native->memory.data(), buffers.GetBuffer(0).data, 32));
    EXPECT_EQ(0, std::memcmp(native->memory.data() + 16, value, 16));

    // Nothing changed, the same value again: no map, no bind.
    Context()->ClearCalls();
    // The first update shows that the upload cleared the dirty state, the second that writing
    // equal bytes does not set it again.
    buffers.UpdateBuffers();
    buffers.SetCBConstant(index, 16, value, 16);
    buffers.UpdateBuffers();
    EXPECT_TRUE(Context()->GetCalls().empty());

    // A four-byte change: one map, still no bind.
    const float one = 9;
    // The log was empty at this point, so the counts below belong to this change alone.
    buffers.SetCBConstant(index, 0, &one, 4);
    buffers.UpdateBuffers();
    EXPECT_EQ(Count("Map"), 1u);
    EXPECT_EQ(Count("VSSetConstantBuffers") + Count("PSSetConstantBuffers"), 0u);

    // After the device's state is invalidated every used buffer is bound again, unchanged.
    Context()->ClearCalls();
    // Invalidation forgets what is bound but not what was uploaded. The native buffer still holds
    // its bytes, hence two binds and no map.
    m_Device->InvalidateState();
    buffers.UpdateBuffers();
    EXPECT_EQ(Count("Map"), 0u);
    EXPECT_EQ(Count("VSSetConstantBuffers"), 1u);
    EXPECT_EQ(Count("PSSetConstantBuffers"), 1u);

    // Writes outside the buffer or to no buffer change nothing.
    Context()->ClearCalls();
    // 24 + 16 = 40 runs past the 32 bytes. The write is dropped whole: had the 8 fitting bytes
    // been stored, they would have differed from the old ones and caused a map.
    buffers.SetCBConstant(index, 24, value, 16);
    buffers.SetCBConstant(-1, 0, value, 16);
    buffers.UpdateBuffers();
    EXPECT_EQ(Count("Map"), 0u);
}

TEST_F(D3D11ConstantBuffersTest, UnusedBuffersStayDirtyAndProgramsRebindPerStage)
{
    ConstantBuffersD3D11& buffers = Buffers();
    buffers.SetCBInfo(1, 16);
    // No stage has claimed the buffer, so the update passes over it and leaves it dirty. Its
    // contents then go up as soon as a stage does claim it.
    buffers.UpdateBuffers();
    EXPECT_TRUE(Context()->GetCalls().empty());
    EXPECT_TRUE(buffers.GetBuffer(0).dirty);

    buffers.FindAndBindCB(1, 3, 1, 16);
    // The mask has one bit per stage, so stage 3 alone gives 8. The geometry bind below shows
    // which stage that is.
    EXPECT_EQ(buffers.GetBuffer(0).stageMask, 1u << 3);
    buffers.UpdateBuffers();
    EXPECT_EQ(Count("Map"), 1u);
    EXPECT_EQ(Count("GSSetConstantBuffers"), 1u);
    EXPECT_FALSE(buffers.GetBuffer(0).dirty);

    // Resetting a stage clears its bit and sets its slot to -1, the mark for no slot, so the next
    // program has to claim its buffers again.
    buffers.ResetBinds(3);
    EXPECT_EQ(buffers.GetBuffer(0).stageMask, 0u);
    EXPECT_EQ(buffers.GetBuffer(0).bindIndex[3], -1);
    // The built-in write reaches the buffer by its key.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    buffers.SetCBInfo(2, 64);
    // The key is built from name and size together, so both must match the declaration for the
    // write to find its record.
    buffers.SetBuiltinCBConstant(ConstantBuffersD3D11::MakeKey(2, 64), 0, matrix, 64);
    EXPECT_EQ(0, std::memcmp(buffers.GetBuffer(1).data, matrix, 64));
    buffers.SetBuiltinCBConstant(ConstantBuffersD3D11::MakeKey(3, 64), 0, matrix, 64); // no such buffer
}

TEST_F(D3D11ConstantBuffersTest, PackedParameterStreamWritesVectorsIntegersAndMatrices)
{
    ConstantBuffersD3D11& buffers = Buffers();
    buffers.SetCBInfo(4, 128);
    const int index = buffers.FindAndBindCB(4, 1, 0, 128);
    // The 16 floats take bytes 48 to 111 of the 128-byte buffer.
    GpuProgramParameters::ValueParameter matrix = Vector(48, 0, 4);
    matrix.isMatrix = 1;
    const std::vector<GpuProgramParameters::ValueParameter> params = {Vector(0, 0, 3), Vector(16, 1, 4),
                                                                      matrix};
    std::vector<std::uint8_t> stream;
    // A vector takes 16 bytes of the stream whatever its column count. With three columns the 4.5
    // is consumed but not written, which is why the fourth float is still 0 below.
    PutFloats(stream, {1.5f, 2.5f, 3.5f, 4.5f});
    // Conversion to integer cuts toward zero: 2.7 gives 2, -2.7 gives -2 and -0.5 gives 0.
    PutFloats(stream, {2.7f, -2.7f, 0.0f, -0.5f});
    // A matrix is preceded in the stream by its number of floats, which makes the stream 16 + 16 +
    // 4 + 64 = 100 bytes long.
    const std::uint32_t count = 16;
    stream.insert(stream.end(), reinterpret_cast<const std::uint8_t*>(&count),
                  reinterpret_cast<const std::uint8_t*>(&count) + 4);
    for (int i = 0; i < 16; ++i)
        PutFloats(stream, {static_cast<float>(i)});
    const std::uint8_t* end =
        ApplyProgramConstantBuffers(buffers, params, stream.data(), stream.data() + stream.size(), index);
    EXPECT_EQ(end, stream.data() + stream.size());
    const std::uint8_t* data = buffers.GetBuffer(0).data;
    float floats[4];
    std::memcpy(floats, data, 16);
    EXPECT_EQ(floats[0], 1.5f);
    EXPECT_EQ(floats[2], 3.5f);
    EXPECT_EQ(floats[3], 0.0f) << "three columns write 12 bytes";
    std::int32_t ints[4];
    std::memcpy(ints, data + 16, 16);
    EXPECT_EQ(ints[0], 2);
    EXPECT_EQ(ints[1], -2);
    EXPECT_EQ(ints[3], 0);
    // The last of the 16 floats starts 15 * 4 = 60 bytes into the matrix.
    std::memcpy(floats, data + 48 + 60, 4);
    EXPECT_EQ(floats[0], 15.0f);

    // A stream cut inside a parameter ends the walk without reading past it.
    std::vector<std::uint8_t> shortStream(stream.begin(), stream.begin() + 20);
    EXPECT_EQ(ApplyProgramConstantBuffers(buffers, params, shortStream.data(),
                                          shortStream.data() + shortStream.size(), index),
              shortStream.data() + shortStream.size());

    // A one-component vector property writes (x, 0, 0, 0) as far as the columns reach.
    GpuProgramParameters programParams;
    programParams.AddConstantBuffer(4, 128, 0);
    const float x[4] = {-7.9f, 0, 0, 0};
    // Stage 2 has not used this buffer yet, so the call also claims slot 0 for it, as the last
    // expectation checks. Without that claim UpdateBuffers would not bind the buffer to that
    // stage.
    SetStageVectorParam(buffers, 2, 1, 32, x, 2, programParams, 0);
    std::memcpy(ints, data + 32, 8);
    EXPECT_EQ(ints[0], -7);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(buffers.GetBuffer(0).bindIndex[2], 0);
}

TEST_F(D3D11ConstantBuffersTest, FailedCreationAndMapAreSurvived)
{
    ConstantBuffersD3D11& buffers = Buffers();
    // A buffer whose creation failed keeps its record but is never mapped or bound.
    SetD3D11NextResultForTests("CreateBuffer", E_OUTOFMEMORY);
    buffers.SetCBInfo(9, 16);
    ASSERT_EQ(buffers.GetCount(), 1u);
    EXPECT_EQ(buffers.GetBuffer(0).buffer, nullptr);
    // The record is still found by name and size, so callers get a valid index and their writes go
    // to the shadow copy.
    const int index = buffers.FindAndBindCB(9, 1, 0, 16);
    const float value[4] = {1, 1, 1, 1};
    buffers.SetCBConstant(index, 0, value, 16);
    buffers.UpdateBuffers();
    EXPECT_TRUE(Context()->GetCalls().empty());

    // A failed map logs, keeps the buffer bound and is not retried until the next change.
    buffers.SetCBInfo(10, 16);
    const int second = buffers.FindAndBindCB(10, 1, 1, 16);
    buffers.SetCBConstant(second, 0, value, 16);
    // The record without a native buffer is never mapped, so the injected result is consumed by
    // the map of the second buffer.
    SetD3D11NextResultForTests("Map", E_OUTOFMEMORY);
    testing::internal::CaptureStdout();
    buffers.UpdateBuffers();
    const std::string log = testing::internal::GetCapturedStdout();
    char expected[128];
    std::snprintf(expected, sizeof(expected),
                  "d3d11: failed to lock constant buffer %p of size 16 [0x8007000E].\n",
                  static_cast<void*>(buffers.GetBuffer(1).buffer));
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_EQ(Count("VSSetConstantBuffers"), 1u);
    // The flag drops although the bytes did not arrive, which keeps a lasting failure from being
    // logged at each update. The shadow copy still holds them, and since an upload copies the
    // whole shadow, the next change carries them along.
    EXPECT_FALSE(buffers.GetBuffer(1).dirty);
    Context()->ClearCalls();
    buffers.UpdateBuffers();
    EXPECT_EQ(Count("Map"), 0u);
}
