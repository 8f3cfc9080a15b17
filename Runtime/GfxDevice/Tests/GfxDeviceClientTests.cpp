// The device client, its command stream and the device worker: what the client writes,
// how the worker executes it on a call-recording real device, and the hand-overs between
// the two threads.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPassContext.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// ---- Log capture ----
// Every line logged since the last ClearLog, on any thread.
logcapture::ScopedCapture& Log()
{
    // Created on the first call and kept until the process ends. Capturing starts with that first
    // call, so a test has to clear the log before the action whose messages it counts.
    static logcapture::ScopedCapture capture;
    return capture;
}
void ClearLog()
{
    Log().Clear();
}
int CountLogLines(const std::string& text)
{
    return Log().Count(text);
}

// ---- A real device that records the calls it receives (on whichever thread) ----
std::mutex gCallMutex;
// Shared by the worker thread, which appends, and the test thread, which takes. It is accessed
// only while gCallMutex is held.
std::vector<std::string> gCalls;
void RecordCall(const std::string& call)
{
    std::lock_guard<std::mutex> lock(gCallMutex);
    gCalls.push_back(call);
}
// Hands over the recorded calls and leaves the list empty in one locked step. With a threaded
// client the worker may still be behind, so a test first calls FinishRendering or deletes the
// device to get the complete list.
std::vector<std::string> TakeCalls()
{
    std::lock_guard<std::mutex> lock(gCallMutex);
    std::vector<std::string> calls;
    calls.swap(gCalls);
    return calls;
}

// The storage plays the part of the device's memory, so a test can look at the bytes that actually
// arrived.
class RecordingIndexBuffer : public IndexBuffer
{
public:
    std::vector<std::uint8_t> storage;
};

class RecordingVertexBuffer : public VertexBuffer
{
public:
    std::vector<std::uint8_t> storage;
};

// Stands in for a graphics API behind the client. Each recorded override turns its arguments into
// one line of text, and the tests compare these lines, so a change of format here has to be made
// in the expected strings too.
class RecordingDevice : public GfxDevice
{
public:
    // Marked as threadable because most tests let the worker thread drive it.
    RecordingDevice() : GfxDevice(kGfxRendererD3D11) { m_IsThreadable = true; }
    // Called from this class's destructor because the object is still a RecordingDevice here.
    // Virtual calls made during the clean-up reach the overrides below, which they would no longer
    // do from the base destructor.
    ~RecordingDevice() override { OnDelete(); }
    void SetViewport(const RectInt& r) override
    {
        RecordCall("SetViewport " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                   std::to_string(r.width) + " " + std::to_string(r.height));
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, int stencil) override
    {
        // Of the colour only green is recorded. std::to_string prints a float with six decimals,
        // so 0.5 appears as 0.500000.
        RecordCall("Clear " + std::to_string(flags) + " " + std::to_string(color.g) + " " +
                   std::to_string(depth) + " " + std::to_string(stencil));
    }
    void SetWireframe(bool wire) override { RecordCall(std::string("SetWireframe ") + (wire ? "1" : "0")); }
    // Only the address is recorded: the program is never touched.
    void DestroySubProgram(GpuProgram* program) override
    {
        RecordCall("DestroySubProgram " + std::to_string(reinterpret_cast<std::uintptr_t>(program)));
    }
    // The matrix translation x (or "-"), the vertex floats, the indices, the flags and colour.
    void DynamicBatchSprite(const Matrix4x4f* matrix, const DynamicBatchSpriteData& sprite) override
    {
        std::string call =
            "DynamicBatchSprite " + (matrix != nullptr ? std::to_string(matrix->m_Data[12]) : "-");
        // Each vertex is five floats, a position and a texture coordinate. The cast drops
        // fractions, so test data has to use whole numbers. With a vertex count of 0 the pointer
        // is not read at all.
        for (int i = 0; i < sprite.vertexCount * 5; ++i)
            call += " " + std::to_string(int(sprite.positionsAndUVs[i]));
        call += " |";
        for (int i = 0; i < sprite.indexCount; ++i)
            call += " " + std::to_string(sprite.indices[i]);
        call += " | " + std::to_string(sprite.channelFlags) + " " + std::to_string(sprite.color);
        RecordCall(call);
    }
    // The matrix translation x, the stride and position offset, the part's first vertex and
    // vertex floats, the indices and the flags.
    void DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& mesh) override
    {
        const BatchVertexSource& source = *mesh.vertices;
        std::string call = "DynamicBatchMesh " + std::to_string(matrix.m_Data[12]) + " " +
                           std::to_string(source.stride) + " " +
                           std::to_string(source.channelOffsets[kShaderChannelVertex]) + " " +
                           std::to_string(mesh.firstVertex) + " |";
        // The first vertex is skipped in bytes, that is firstVertex * stride. The cast to size_t
        // comes before the multiplication, so the product is not formed in int.
        const float* floats =
            reinterpret_cast<const float*>(source.data + size_t(mesh.firstVertex) * source.stride);
        // Counts every float of the stride and not just the position: 2 vertices of 16 bytes give
        // 8 numbers.
        for (size_t i = 0; i < size_t(mesh.vertexCount) * source.stride / 4; ++i)
            call += " " + std::to_string(int(floats[i]));
        call += " |";
        for (int i = 0; i < mesh.indexCount; ++i)
            call += " " + std::to_string(mesh.indices[i]);
        call += " | " + std::to_string(mesh.channelFlags);
        RecordCall(call);
    }
    void SetWorldMatrix(const Matrix4x4f& m) override
    {
        RecordCall("SetWorldMatrix " + std::to_string(m.m_Data[12]));
    }
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        RecordCall("CreateBlendState " + std::to_string(state.srcBlend));
        // The caller keeps the returned address for as long as it uses the state, so the object is
        // built inside the deque and not moved afterwards.
        m_BlendStates.emplace_back();
        m_BlendStates.back().sourceState = state;
        return &m_BlendStates.back();
    }
    // Only state objects this device made are its own (not the client's mirrors).
    void SetBlendState(const DeviceBlendState* state) override
    {
        // Compares addresses, not contents. A client mirror holds the same description, so only
        // its address gives it away, and it is recorded as -1. A null state also ends up as -1 and
        // is not read.
        bool own = false;
        for (const DeviceBlendState& made : m_BlendStates)
            own = own || &made == state;
        RecordCall("SetBlendState " + std::to_string(own ? state->sourceState.srcBlend : -1));
    }
    void SetTextureName(TextureID texture, const char* name) override
    {
        // The quotes make an empty name visible in the recorded line.
        RecordCall("SetTextureName " + std::to_string(texture) + " '" + name + "'");
    }
    void BeginFrame() override
    {
        // The base class still does its own frame work; the recording is only added to it.
        GfxDevice::BeginFrame();
        RecordCall("BeginFrame");
    }
    void EndFrame() override
    {
        GfxDevice::EndFrame();
        RecordCall("EndFrame");
    }
    void PresentBackBuffer() override { RecordCall("PresentBackBuffer"); }
    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int dataSize, int width,
                         int height, TextureFormat, int, uint32_t, TextureUsageMode,
                         TextureColorSpace) override
    {
        // A checksum that depends on the order of the bytes, so swapped bytes are noticed as well
        // as wrong ones. Unsigned arithmetic wraps by definition, and the tests compute the same
        // sum from their source data.
        std::uint32_t sum = 0;
        for (int i = 0; i < dataSize; ++i)
            sum = sum * 31 + data[i];
        RecordCall("UploadTexture2D " + std::to_string(texture) + " " + std::to_string(dataSize) + " " +
                   std::to_string(sum));
    }
    IndexBuffer* CreateIndexBuffer() override
    {
        RecordCall("CreateIndexBuffer");
        return new RecordingIndexBuffer();
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void* data, uint32_t) override
    {
        RecordingIndexBuffer* b = static_cast<RecordingIndexBuffer*>(buffer);
        // The storage is cleared to zero on every update. An update without data thus leaves known
        // contents, which the test of refused writes relies on.
        b->storage.assign(size, 0);
        if (data != nullptr)
            std::memcpy(b->storage.data(), data, size);
        // Gives the buffer its modes and size, which the device code reads from the base class and
        // not from the storage vector.
        b->SetUpdateDescription(mode, secondMode, size);
        RecordCall("UpdateIndexBuffer " + std::to_string(size));
    }
    // Counted in 16-bit indices, as every device counts them.
    void* BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count) override
    {
        RecordCall("BeginWriteIndices " + std::to_string(firstIndex) + " " + std::to_string(count));
        // The position is a count of 16-bit indices, hence the factor 2: index 2 starts at byte 4.
        return static_cast<RecordingIndexBuffer*>(buffer)->storage.data() + firstIndex * 2;
    }
    void EndWriteIndices(IndexBuffer*, size_t count) override
    {
        RecordCall("EndWriteIndices " + std::to_string(count));
    }
    void DeleteIndexBuffer(IndexBuffer* buffer) override
    {
        RecordCall("DeleteIndexBuffer");
        delete buffer;
    }
    void FinishRendering() override { RecordCall("FinishRendering"); }
    VertexBuffer* CreateVertexBuffer() override { return new RecordingVertexBuffer(); }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void* data, uint32_t) override
    {
        RecordingVertexBuffer* b = static_cast<RecordingVertexBuffer*>(buffer);
        b->storage.assign(size, 0);
        if (data != nullptr)
            std::memcpy(b->storage.data(), data, size);
        b->SetUpdateDescription(mode, secondMode, size);
    }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t) override
    {
        // Unlike the index version, the offset is already in bytes.
        return static_cast<RecordingVertexBuffer*>(buffer)->storage.data() + offset;
    }
    void EndWriteVertices(VertexBuffer* buffer, size_t size) override
    {
        const std::vector<std::uint8_t>& storage = static_cast<RecordingVertexBuffer*>(buffer)->storage;
        // Records the first stored byte as a sample of what was written, or -1 if the storage is
        // empty and has no first byte.
        RecordCall("EndWriteVertices " + std::to_string(size) + " " +
                   std::to_string(storage.empty() ? -1 : storage[0]));
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    // Marks draws whose streams are not this device's own buffers (null streams aside).
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange*, int rangeCount, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        // The client's mirror buffers are of another class, so the cast fails for them and the
        // line ends in "foreign". This shows whether the worker replaced each mirror with the real
        // buffer before drawing.
        bool own = true;
        for (int i = 0; i < streamCount; ++i)
            own = own && (streams[i].buffer == nullptr ||
                          dynamic_cast<RecordingVertexBuffer*>(streams[i].buffer) != nullptr);
        RecordCall("DrawBuffers " + std::to_string(streamCount) + " " + std::to_string(rangeCount) +
                   (own ? "" : " foreign"));
    }
    void SetTextures(ShaderType stage, int count, const GfxTextureParam*) override
    {
        RecordCall("SetTextures " + std::to_string(stage) + " " + std::to_string(count));
    }
    // Each entry as "name:dimension=first value" (the texture's ID for a texture).
    void ApplyShaderPropertyList(const ShaderPropertyList& list) override
    {
        std::string call = "ApplyShaderPropertyList";
        for (int i = 0; i < list.count; ++i)
        {
            const ShaderPropertyListEntry& e = list.entries[i];
            call += " " + std::to_string(e.nameId) + ":" + std::to_string(e.textureDimension) + "=";
            // A texture's slot holds an integer ID and other slots hold floats. The dimension is
            // nonzero only for textures and tells how to read the same four bytes.
            if (e.textureDimension != 0)
            {
                TextureID id;
                std::memcpy(&id, list.values + e.valueOffset, sizeof(id));
                call += std::to_string(id);
            }
            else
            {
                float value;
                std::memcpy(&value, list.values + e.valueOffset, sizeof(value));
                call += std::to_string(value);
            }
        }
        RecordCall(call);
    }
    void AcquireContext() override { RecordCall("AcquireContext"); }
    void ReleaseContext() override { RecordCall("ReleaseContext"); }

private:
    // A deque, because adding at its end leaves the existing elements where they are.
    // SetBlendState compares against these addresses and the client's mirrors point at them, and a
    // growing vector would move them.
    std::deque<DeviceBlendState> m_BlendStates;
};

// Has the signature of a device creator and ignores both arguments. The device belongs to whoever
// asked for it; the tests do not delete it themselves.
GfxDevice* CreateRecordingDevice(bool, int)
{
    return new RecordingDevice();
}

// Registers the recording device as the Direct3D 11 factory for one test.
class GfxDeviceClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The creator table is global, so the old entry is kept for TearDown.
        m_PreviousCreator = GetGfxDeviceCreator(kGfxRendererD3D11);
        SetGfxDeviceCreator(kGfxRendererD3D11, &CreateRecordingDevice);
        // Calls and log lines left over from an earlier test must not count towards this one.
        TakeCalls();
        ClearLog();
    }
    void TearDown() override
    {
        SetGfxDeviceCreator(kGfxRendererD3D11, m_PreviousCreator);
        // Creating a client changes the process-wide threading mode. It goes back to direct so
        // that later tests start from the same state.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    GfxDeviceCreator m_PreviousCreator = nullptr;
};

// The words a client without worker has written so far (nothing reads its ring).
std::vector<std::uint32_t> WrittenWords(const GfxDeviceClient& client)
{
    const ThreadedStreamBuffer* stream = client.GetCurrentStream();
    // The position counts all bytes written since the start. Copying from the beginning of the
    // buffer is correct as long as the writer has not wrapped around the ring, so a test must
    // write less than the ring holds.
    const std::uint64_t size = stream->GetWriterPosition();
    std::vector<std::uint32_t> words(size / 4);
    std::memcpy(words.data(), stream->GetBuffer(), words.size() * 4);
    return words;
}

// Objects handed out by a client without worker: no worker executes their destruction, so
// the tests free them.
void Free(IndexBuffer* buffer)
{
    // The cast is unchecked and fits only buffers that a client handed out. A buffer made by the
    // recording device is a different class and must go through its own device.
    delete_internal(static_cast<ClientDeviceIndexBuffer*>(buffer), kMemGfxThread);
}
void Free(VertexBuffer* buffer)
{
    delete_internal(static_cast<ClientDeviceVertexBuffer*>(buffer), kMemGfxThread);
}
void Free(RenderSurfaceBase* surface)
{
    delete_internal(static_cast<ClientDeviceRenderSurface*>(surface), kMemGfxThread);
}
void Free(GPUSkinPoseBuffer* buffer)
{
    delete_internal(static_cast<ClientSkinPoseBuffer*>(buffer), kMemGfxThread);
}
void Free(ComputeProgramHandle program)
{
    // The handle only wraps a pointer; the object behind it is what the client allocated.
    delete_internal(static_cast<ClientComputeProgram*>(program.object), kMemGfxThread);
}

// A client that serializes into its ring with nobody reading it.
struct UnreadClient
{
    // The first flag makes the client write commands, the second leaves out the worker and the
    // device behind it. Nothing frees space in the ring, so a test has to keep its output within
    // the ring's size.
    GfxDeviceClient client{kGfxCreateThreaded | kGfxCreateNoRealDevice};
};
} // namespace

// ---------------------------------------------------------------------------------------
// What the client writes

TEST(GfxDeviceClientStream, SameBlendDescriptionGivesOneMirrorAndOneCreateCommand)
{
    // The client looks a description up among those it already knows. Equal descriptions share one
    // mirror and cost nothing in the stream, while a difference in a single field makes a new
    // mirror and a new command.
    UnreadClient c;
    GfxBlendState description;
    description.srcBlend = 5;
    DeviceBlendState* first = c.client.CreateBlendState(description);
    DeviceBlendState* second = c.client.CreateBlendState(description);
    GfxBlendState other = description;
    other.dstBlend = 7;
    DeviceBlendState* third = c.client.CreateBlendState(other);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    EXPECT_EQ(first->sourceState.srcBlend, 5);
    const std::vector<std::uint32_t> words = WrittenWords(c.client);
    // Two create commands (one per distinct description), each an id and an 8-byte address.
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], 10009u);
    EXPECT_EQ(words[3], 10009u);
    void* address = nullptr;
    // The address starts at the second word and so need not be aligned to 8 bytes. It is copied
    // out rather than read through a pointer.
    std::memcpy(&address, &words[1], sizeof(address));
    EXPECT_EQ(address, first);
}

TEST(GfxDeviceClientStream, PayloadsAboveHalfTheRingTravelInChunksExceptInRecordings)
{
    // The limit is half the ring, and a payload of exactly that size still goes in one piece. One
    // byte more is sent in chunks, because the reader must be able to free space while the writer
    // is still adding data.
    const std::uint32_t half = GfxDeviceClient::kLiveStreamSize / 2;
    ASSERT_EQ(half, 4194304u);
    struct Case
    {
        std::uint32_t size;
        bool recording;
        bool chunked;
    };
    // The first two rows lie on either side of the limit. The third has the larger size inside a
    // recording, where the payload stays whole.
    const Case cases[] = {{half, false, false}, {half + 1, false, true}, {half + 1, true, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.size) + (test.recording ? " recording" : " live"));
        UnreadClient c;
        if (test.recording)
            ASSERT_TRUE(c.client.BeginRecording());
        std::vector<std::uint8_t> data(test.size);
        for (std::uint32_t i = 0; i < test.size; ++i)
            data[i] = std::uint8_t(i * 7 + 3);
        // The command is an id and ten words of arguments, so the payload starts at word 11.
        c.client.UploadTexture2D(3, kTexDim2D, data.data(), int(test.size), 1024, 1024, 4, 1, 0, 0, 0);
        const std::vector<std::uint32_t> words = WrittenWords(c.client);
        ASSERT_GT(words.size(), 11u);
        EXPECT_EQ(words[0], 10062u);
        EXPECT_EQ(words[3], test.size); // the data size is the record's third word
        const std::uint8_t* payload = reinterpret_cast<const std::uint8_t*>(&words[11]);
        if (!test.chunked)
        {
            // The payload is padded to whole words: 4194305 bytes take (4194305 + 3) / 4 = 1048577
            // words.
            EXPECT_EQ(words.size(), 11u + (test.size + 3) / 4);
            EXPECT_EQ(std::memcmp(payload, data.data(), test.size), 0);
            continue;
        }
        // Total size, then 4096-byte chunks each followed by the marker.
        EXPECT_EQ(words[11], test.size);
        // For 4194305 bytes this gives 1025 chunks, of which the last one holds a single byte.
        const std::uint32_t chunks = (test.size + 4095) / 4096;
        // Twelve words come first, ten arguments between the id and the total size. Then 1024 full
        // chunks take 1025 words each with their marker, and the final byte takes one padded word
        // and one marker.
        EXPECT_EQ(words.size(), 12u + (chunks - 1) * (1024 + 1) + 1 + 1);
        for (std::uint32_t chunk = 0; chunk + 1 < chunks; ++chunk)
        {
            // Each full chunk is 1024 words and a marker, so chunk 1 starts at word 12 + 1025 =
            // 1037 and its marker is at 2061.
            const std::size_t base = 12 + chunk * 1025;
            ASSERT_EQ(words[base + 1024], 1234u) << "chunk " << chunk;
            ASSERT_EQ(std::memcmp(&words[base], data.data() + chunk * 4096, 4096), 0) << "chunk " << chunk;
        }
        // The last chunk, too, ends with the marker, although it is not full.
        EXPECT_EQ(words.back(), 1234u);
    }
}

// A plain state change keeps a recording usable. A texture upload does not, and the client sets a
// flag that stays readable while the recording is still open.
TEST(GfxDeviceClientStream, UploadInsideARecordingMarksItUnrecordable)
{
    UnreadClient c;
    ASSERT_TRUE(c.client.BeginRecording());
    c.client.SetViewport(RectInt(1, 2, 3, 4));
    EXPECT_FALSE(c.client.IsRecordingUnrecordable());
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    c.client.UploadTexture2D(1, kTexDim2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
    EXPECT_TRUE(c.client.IsRecordingUnrecordable());
}

TEST(GfxDeviceClientStream, NestedContextAcquiresWriteOneHandOverEachWay)
{
    UnreadClient c;
    c.client.AcquireContext();
    c.client.AcquireContext();
    c.client.AcquireContext();
    // Only the first acquire writes a command; the others just raise the count. The matching
    // release is written when the count returns to zero.
    EXPECT_EQ(c.client.GetContextOwnershipCount(), 3);
    // A hand-over has no arguments, so the id is the whole command.
    EXPECT_EQ(WrittenWords(c.client), std::vector<std::uint32_t>({10121}));
    c.client.ReleaseContext();
    c.client.ReleaseContext();
    EXPECT_EQ(WrittenWords(c.client), std::vector<std::uint32_t>({10121}));
    c.client.ReleaseContext();
    EXPECT_EQ(WrittenWords(c.client), std::vector<std::uint32_t>({10121, 10120}));
    // A release without an acquire writes nothing.
    c.client.ReleaseContext();
    EXPECT_EQ(WrittenWords(c.client).size(), 2u);
}

// The first present asks the worker for a signal and the second finds one already pending, so its
// flag is 0. Otherwise the signals would outnumber the waits. The present number rises in both
// cases.
TEST(GfxDeviceClientStream, SecondPresentInARowDoesNotSignal)
{
    UnreadClient c;
    c.client.PresentFrame(nullptr);
    c.client.PresentBackBuffer();
    // id, flags (byte 0 signal-present, byte 1 parameters follow), present number.
    EXPECT_EQ(WrittenWords(c.client), std::vector<std::uint32_t>({10071, 1, 1, 10071, 0, 2}));
    // Stays pending until a later BeginFrame has waited for the signal.
    EXPECT_TRUE(c.client.IsPresentPending());
}

// The length includes the terminating zero, and the characters are padded to whole words. "abc"
// has length 4 and fills one word, first character in the lowest byte; "abcd" has length 5 and
// needs a second word for the zero alone.
TEST(GfxDeviceClientStream, EmptyNameIsALengthOfOneAndAZeroWord)
{
    const struct
    {
        const char* name;
        std::vector<std::uint32_t> words;
    } cases[] = {
        {"", {10158, 5, 1, 0}},
        {"abc", {10158, 5, 4, 0x00636261}},
        {"abcd", {10158, 5, 5, 0x64636261, 0}},
    };
    for (const auto& test : cases)
    {
        UnreadClient c;
        c.client.SetTextureName(5, test.name);
        EXPECT_EQ(WrittenWords(c.client), test.words) << '"' << test.name << '"';
    }
}

TEST(GfxDeviceClientStream, ImmediateBeginChannelsStartEightBytesAfterTheId)
{
    UnreadClient c;
    ChannelAssigns channels;
    channels.Bind(0, 0);
    channels.Bind(3, 5);
    c.client.ImmediateBegin(kPrimitiveQuads, &channels);
    c.client.ImmediateBegin(kPrimitiveLines, nullptr);
    const std::vector<std::uint32_t> words = WrittenWords(c.client);
    // The first command is id, primitive type and flag followed by 36 bytes of channels, which is
    // 3 + 9 words. The second passes no channels and ends after its flag.
    ASSERT_EQ(words.size(), 3u + 9u + 3u);
    EXPECT_EQ(words[0], 10080u);
    EXPECT_EQ(words[1], std::uint32_t(kPrimitiveQuads));
    EXPECT_EQ(words[2], 1u); // the flag byte fills a whole word
    EXPECT_EQ(std::memcmp(&words[3], &channels, sizeof(channels)), 0);
    // The second command starts at word 12, directly behind the channels, and its flag is 0.
    EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 12, words.end()),
              std::vector<std::uint32_t>({10080, std::uint32_t(kPrimitiveLines), 0}));
}

// Records holding addresses are re-derived for 8-byte addresses; their sizes after the id.
TEST(GfxDeviceClientStream, RecordSizesWithAddresses)
{
    // These objects are captured by reference in the calls below and so have to outlive the loop
    // that runs them.
    ChannelAssigns channels;
    VertexStreamSource streams[2] = {};
    DrawBuffersRange range;
    RenderSurfaceSetup setup;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const struct
    {
        const char* what;
        std::function<void(GfxDeviceClient&)> call;
        // Without the id, which adds 4 bytes. The sums are written out field by field so that a
        // changed field can be found; a bool or a byte flag takes a whole word.
        std::uint64_t recordBytes;
    } cases[] = {
        // index buffer, 2 counts, declaration, 36-byte channels; each stream an address and
        // a stride; each range 24 bytes
        {"DrawBuffers",
         [&](GfxDeviceClient& d) { d.DrawBuffers(nullptr, streams, 2, &range, 1, nullptr, channels); },
         8 + 4 + 4 + 8 + 36 + 2 * 12 + sizeof(DrawBuffersRange)},
        {"SetRenderTargets", [&](GfxDeviceClient& d) { d.SetRenderTargets(setup); }, 112},
        {"SetShadersMainThread",
         [&](GfxDeviceClient& d) { d.SetShadersMainThread(programs, params, nullptr); },
         6 * 8 + 6 * 8 + 6 * 4},
        {"SkinOnGPU",
         [&](GfxDeviceClient& d)
         { d.SkinOnGPU(VertexStreamSource(), nullptr, nullptr, nullptr, 1, 2, 3, true); },
         8 + 4 + 8 + 8 + 8 + 4 + 4 + 4 + 4},
        {"RegisterNativeTexture", [&](GfxDeviceClient& d) { d.RegisterNativeTexture(1, 2, kTexDim2D); }, 20},
        // 36-byte channels, 4 counts, the declaration's address
        {"BeginDynamicBatching",
         [&](GfxDeviceClient& d) { d.BeginDynamicBatching(channels, 1, 2, 3, kPrimitiveTriangles, nullptr); },
         36 + 16 + 8},
        {"CaptureScreenshot", [&](GfxDeviceClient& d) { d.CaptureScreenshot(0, 0, 1, 1, nullptr); },
         16 + 8 + 8},
        {"PresentFrame to a display", [&](GfxDeviceClient& d) { d.PresentFrame(&setup); }, 8 + 8},
    };
    // The record sizes include these structures as they are in memory. If one of them changes its
    // layout, these checks name it before the rows below fail.
    EXPECT_EQ(sizeof(RenderSurfaceSetup), 112u);
    EXPECT_EQ(sizeof(GeometryJobInstruction), 88u); // its dependency is a 24-byte job fence
    EXPECT_EQ(sizeof(DrawBuffersRange), 24u);
    for (const auto& test : cases)
    {
        UnreadClient c;
        test.call(c.client);
        // The client is new for each row, so its write position is exactly the size of this one
        // command.
        EXPECT_EQ(c.client.GetCurrentStream()->GetWriterPosition(), 4 + test.recordBytes) << test.what;
    }
}

// The client answers these from values it stored when the setters were called. No worker exists
// here, so a query that needed an answer from one could not succeed.
TEST(GfxDeviceClientStream, CachedQueriesNeedNoWorker)
{
    UnreadClient c;
    EXPECT_EQ(c.client.GetRenderer(), kGfxRendererOpenGL);
    EXPECT_EQ(c.client.GetWorker(), nullptr);
    c.client.SetViewport(RectInt(10, 20, 30, 40));
    c.client.SetScissorRect(RectInt(1, 2, 3, 4));
    c.client.SetWireframe(true);
    Matrix4x4f world;
    world.SetIdentity();
    world.m_Data[12] = 5.0f;
    c.client.SetWorldMatrix(world);
    EXPECT_EQ(c.client.GetViewport().width, 30);
    EXPECT_TRUE(c.client.IsScissorEnabled());
    EXPECT_TRUE(c.client.GetWireframe());
    // The view matrix has not been set, and the product of world and view still shows the world
    // translation.
    EXPECT_EQ(c.client.GetWorldViewMatrix().m_Data[12], 5.0f);
    // Setting the current value of the projection flip writes nothing.
    const std::uint64_t before = c.client.GetCurrentStream()->GetWriterPosition();
    // False is the value the flag starts with, so the client sees no change and the write position
    // stays the same.
    c.client.SetInvertProjectionMatrix(false);
    EXPECT_EQ(c.client.GetCurrentStream()->GetWriterPosition(), before);
    c.client.DisableScissor();
    EXPECT_FALSE(c.client.IsScissorEnabled());
}

TEST(GfxDeviceClientStream, CommandTableMatchesTheFormat)
{
    // Ids no operation writes are not in the table; the worker reports them.
    const std::uint32_t unwritten[] = {10002, 10093, 10111, 10112, 10113, 10114, 10115, 10116, 10122, 10123,
                                       10124, 10125, 10126, 10127, 10128, 10129, 10130, 10152, 10153};
    for (std::uint32_t id : unwritten)
        EXPECT_FALSE(IsKnownGfxCommand(id)) << id;
    int known = 0;
    for (std::uint32_t id = kGfxCommandFirst; id <= kGfxCommandLast; ++id)
        known += IsKnownGfxCommand(id) ? 1 : 0;
    // Together with the loop above this fixes the set exactly: the listed ids are unknown, and no
    // other id in the range is.
    EXPECT_EQ(known, int(kGfxCommandCount) - int(sizeof(unwritten) / sizeof(unwritten[0])));
    // This command is in the table, but its flag says that the client does not write it.
    EXPECT_EQ(GetGfxCommandFlags(kGfxCmd_HandleInvalidState) & kGfxCmdNotWritten, kGfxCmdNotWritten);
    // The worker releases the done signal exactly for the commands the client waits for.
    const std::uint32_t waiting[] = {10029, 10067, 10072, 10073, 10082, 10083,
                                     10085, 10095, 10120, 10121, 10134, 10141};
    int waits = 0;
    for (std::uint32_t id = kGfxCommandFirst; id <= kGfxCommandLast; ++id)
        waits += (GetGfxCommandFlags(id) & kGfxCmdWait) ? 1 : 0;
    // The count and the membership check belong together. The count rules out an extra waiting
    // command, and the loop below rules out a missing one. A wrong flag would leave the client
    // waiting without an answer, or leave a signal over for a later wait.
    EXPECT_EQ(waits, int(sizeof(waiting) / sizeof(waiting[0])));
    for (std::uint32_t id : waiting)
        EXPECT_TRUE(GetGfxCommandFlags(id) & kGfxCmdWait) << id;
    EXPECT_STREQ(GetGfxCommandName(10004), "Clear");
    EXPECT_EQ(GetGfxCommandName(10002), nullptr);
}

TEST_F(GfxDeviceClientTest, CPUFenceBeyondTheLastInsertedIsRefused)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeThreaded);
    // Names the fence the next insert will return; asking for it does not insert anything.
    const std::uint32_t next = device->GetNextCPUFence();
    EXPECT_EQ(next, 1u);
    // No fence with this number is in the stream, so waiting for it could last forever. The client
    // logs a message and returns instead.
    device->WaitOnCPUFence(next);
    EXPECT_EQ(CountLogLines("CPU fence is invalid or very old!"), 1);
    // Several fences, then waiting for the latest returns once the worker passed it.
    device->InsertCPUFence();
    device->InsertCPUFence();
    const std::uint32_t last = device->InsertCPUFence();
    EXPECT_EQ(last, 3u);
    device->WaitOnCPUFence(last);
    // The worker's count must have reached the fence waited for. Waiting for the last one covers
    // the two before it, because commands run in order.
    EXPECT_GE(static_cast<GfxDeviceClient*>(device)->GetWorker()->GetPassedFenceCount(), 3);
    device->WaitOnCPUFence(1); // already passed: returns at once
    EXPECT_EQ(CountLogLines("CPU fence is invalid or very old!"), 1);
    // Deleting the client also ends its worker, so nothing records into the next test.
    delete device;
}

// ---------------------------------------------------------------------------------------
// The worker

TEST_F(GfxDeviceClientTest, WorkerReportsIdsWithoutACase)
{
    // This worker gets no client and no thread of its own here. The test plays both sides, writing
    // commands by hand and then running them one at a time.
    GfxDeviceWorker worker(4, nullptr);
    ASSERT_NE(worker.CreateRealDevice(kGfxRendererD3D11, false, false), nullptr);
    // A growable stream, because writing and reading happen one after the other on the same thread
    // and nobody could free space in a ring.
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0);
    GfxStreamWrite<std::uint32_t>(stream, kGfxCmd_SetWireframe);
    GfxStreamWrite<std::uint32_t>(stream, 1);
    GfxStreamWrite<std::uint32_t>(stream, 10002);
    GfxStreamWrite<std::uint32_t>(stream, kGfxCmd_SetWireframe);
    GfxStreamWrite<std::uint32_t>(stream, 0);
    // Publishes everything written so far; the reading side works only on published data.
    stream.SendWriteSignal();
    // One run per id: a valid command, the unknown one, and another valid command.
    for (int i = 0; i < 3; ++i)
        worker.RunCommand(stream);
    EXPECT_EQ(CountLogLines("Gfx command not handled: 10002 (Last command: 10094)"), 1);
    // Nothing beyond the id is consumed: the next command runs.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>({"SetWireframe 1", "SetWireframe 0"}));
    // The last command is 10094 again, the id of the wireframe change that ran after the unknown
    // one.
    EXPECT_EQ(GfxDeviceWorker::GetLastCommand(), 10094u);
}

TEST_F(GfxDeviceClientTest, IndexWritesOutsideTheRealBufferAreDropped)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    IndexBuffer* buffer = device->CreateIndexBuffer();
    device->UpdateIndexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferModeStatic, 16, nullptr, 0);
    device->FinishRendering(); // the worker has made the real buffer
    // Found through the client's mirror. It may be read here because FinishRendering has waited
    // until the worker had stored it.
    RecordingIndexBuffer* real =
        static_cast<RecordingIndexBuffer*>(static_cast<ClientDeviceIndexBuffer*>(buffer)->client.realBuffer);
    struct Case
    {
        size_t first;
        size_t count;
        bool accepted;
    };
    // The real buffer holds 16 bytes: 8 indices. The range is counted in indices, as the
    // dynamic geometry buffer and the geometry jobs pass it, and the whole range is written
    // (a staging block of count bytes instead of count indices was overrun by the caller).
    const Case cases[] = {{1, 8, false}, {0, 9, false}, {9, 1, false}, {0, 8, true}, {2, 6, true}};
    // The rejected rows come first, while the buffer still holds only zeros, so the check for an
    // unchanged byte below is meaningful.
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.first) + "+" + std::to_string(test.count));
        ClearLog();
        TakeCalls();
        // The caller gets a staging block even for a range that will be refused. The range is
        // checked on the worker against the real buffer, after the caller has finished writing.
        std::uint8_t* staging =
            static_cast<std::uint8_t*>(device->BeginWriteIndices(buffer, test.first, test.count));
        ASSERT_NE(staging, nullptr);
        for (size_t i = 0; i < test.count * 2; ++i)
            staging[i] = std::uint8_t(0x40 + test.first * 2 + i);
        // The byte written at each place is 0x40 plus its position in the real buffer. For 2+6 the
        // bytes 4 to 15 become 0x44 to 0x4F, so data that lands at a wrong offset is noticed.
        device->EndWriteIndices(buffer, test.count);
        device->FinishRendering();
        const std::vector<std::string> calls = TakeCalls();
        EXPECT_EQ(CountLogLines("Illegal offset/size in BeginWriteIndices()"), test.accepted ? 0 : 1);
        // The recorded calls show whether the real device was asked at all. For a refused range
        // neither the begin nor the end may reach it.
        const bool began = std::find(calls.begin(), calls.end(),
                                     "BeginWriteIndices " + std::to_string(test.first) + " " +
                                         std::to_string(test.count)) != calls.end();
        const bool wrote = std::find(calls.begin(), calls.end(),
                                     "EndWriteIndices " + std::to_string(test.count)) != calls.end();
        EXPECT_EQ(began, test.accepted);
        EXPECT_EQ(wrote, test.accepted);
        ASSERT_EQ(real->storage.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
        {
            // Indices are turned into bytes by the factor 2. Bytes outside the range may still
            // hold data from an earlier row and are not compared.
            const bool inRange = i >= test.first * 2 && i < (test.first + test.count) * 2;
            if (test.accepted && inRange)
                EXPECT_EQ(real->storage[i], std::uint8_t(0x40 + i)) << i;
        }
        // True only for the first row, when no accepted write has touched the buffer yet.
        if (!test.accepted && test.first == 1)
            EXPECT_EQ(real->storage[0], 0) << "a refused write changes nothing";
    }
    // Ending with size 0 writes no command and still frees the staging block.
    const std::uint64_t before = client->GetCurrentStream()->GetWriterPosition();
    ASSERT_NE(device->BeginWriteIndices(buffer, 0, 0), nullptr);
    device->EndWriteIndices(buffer, 0);
    EXPECT_EQ(client->GetCurrentStream()->GetWriterPosition(), before);
    // The buffer is deleted through the device, so that the worker can delete the real buffer
    // behind the mirror in its turn.
    device->DeleteIndexBuffer(buffer);
    device->FinishRendering();
    delete device;
}

TEST_F(GfxDeviceClientTest, CallsReachTheRealDeviceInOrderAndAllRunBeforeShutdown)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    ASSERT_NE(client->GetWorker(), nullptr);
    EXPECT_TRUE(client->GetWorker()->IsThreaded());
    EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D11);
    EXPECT_EQ(device->GetPresentMode(), kGfxPresentThreadedClient);
    // Drops the calls made while the client was being created.
    TakeCalls();

    GfxBlendState description;
    description.srcBlend = 3;
    Matrix4x4f world;
    world.SetIdentity();
    world.m_Data[12] = 2.0f;
    std::vector<std::uint8_t> pixels(64 * 1024);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i);
    // The same checksum the recording device computes, so equal numbers mean that the texture data
    // arrived complete and in order.
    std::uint32_t sum = 0;
    for (std::uint8_t p : pixels)
        sum = sum * 31 + p;

    device->BeginFrame();
    device->SetViewport(RectInt(1, 2, 3, 4));
    // Returns at once with a mirror, before the worker has created the real state. SetBlendState
    // may use it right away, because the create command is ahead of it in the stream.
    DeviceBlendState* blend = device->CreateBlendState(description);
    device->SetBlendState(blend);
    device->SetWorldMatrix(world);
    device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.5f, 0.0f, 1.0f), 1.0f, 7);
    // 65536 bytes are far below half the ring, so this payload travels in one piece.
    device->UploadTexture2D(9, kTexDim2D, pixels.data(), int(pixels.size()), 128, 128, 4, 1, 0, 0, 0);
    device->SetTextureName(9, "");
    device->SetWireframe(true);
    device->EndFrame();
    device->PresentFrame(nullptr);
    // Many small commands queued right before the shutdown all run.
    for (int i = 0; i < 2000; ++i)
        device->SetViewport(RectInt(i, 0, 1, 1));
    // Returns only after the worker has run everything still queued. Without that the last
    // viewport changes would be missing from the recorded calls.
    delete device;

    std::vector<std::string> expected = {"BeginFrame",
                                         "SetViewport 1 2 3 4",
                                         "CreateBlendState 3",
                                         "SetBlendState 3",
                                         "SetWorldMatrix 2.000000",
                                         "Clear 7 0.500000 1.000000 7",
                                         "UploadTexture2D 9 65536 " + std::to_string(sum),
                                         "SetTextureName 9 ''",
                                         "SetWireframe 1",
                                         "EndFrame",
                                         "PresentBackBuffer"};
    for (int i = 0; i < 2000; ++i)
        expected.push_back("SetViewport " + std::to_string(i) + " 0 1 1");
    std::vector<std::string> calls = TakeCalls();
    // The context hand-overs at creation are not part of the sequence.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.find("Context") != std::string::npos; }),
                calls.end());
    EXPECT_EQ(calls, expected);
}

TEST_F(GfxDeviceClientTest, BatchedSpritesReachTheWorkerWithCopiesOfTheirArrays)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    TakeCalls();
    float vertices[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::uint16_t indices[3] = {0, 1, 1};
    DynamicBatchSpriteData sprite;
    sprite.positionsAndUVs = vertices;
    sprite.vertexCount = 2;
    sprite.indices = indices;
    sprite.indexCount = 3;
    sprite.channelFlags = 2;
    // Equals 16909060 in decimal, as it appears in the expected lines.
    sprite.color = 0x01020304u;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.m_Data[12] = 5.0f;
    device->DynamicBatchSprite(&matrix, sprite);
    // The caller may reuse its arrays at once: the worker draws what was passed.
    vertices[0] = 99;
    indices[2] = 7;
    // A sprite without a matrix, recorded as "-". It shows the changed arrays, whereas the first
    // sprite must still show the old ones.
    device->DynamicBatchSprite(nullptr, sprite);
    // The vertex count still says 2 at this point. The client has to send 0 vertices, since the
    // worker would otherwise read past an empty payload.
    sprite.positionsAndUVs = nullptr; // no vertices: an empty record, never a read of null
    device->DynamicBatchSprite(nullptr, sprite);
    // Waits for the worker, so the recorded calls are complete when they are taken.
    delete device;

    std::vector<std::string> calls = TakeCalls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.find("DynamicBatchSprite") != 0; }),
                calls.end());
    const std::vector<std::string> expected = {
        "DynamicBatchSprite 5.000000 1 2 3 4 5 6 7 8 9 10 | 0 1 1 | 2 16909060",
        "DynamicBatchSprite - 99 2 3 4 5 6 7 8 9 10 | 0 1 7 | 2 16909060",
        "DynamicBatchSprite - | 0 1 7 | 2 16909060"};
    EXPECT_EQ(calls, expected);
}

// A renderer's property block reaches the real device through the worker, threaded or not, as
// the device's own SetMaterialProperties gives it: its texture and its float, from a copy made
// when the call was made.
TEST_F(GfxDeviceClientTest, PropertyBlocksReachTheRealDeviceWithCopiesOfTheirValues)
{
    ShaderLab::FastPropertyName texture, scale;
    texture.index = 7;
    scale.index = 8;
    // Both modes must give the same result. The threaded one carries the block through the stream,
    // the direct one hands it on within the call.
    for (std::uint32_t flags : {std::uint32_t(kGfxCreateThreaded), std::uint32_t(0)})
    {
        SCOPED_TRACE(flags != 0 ? "threaded" : "direct");
        GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, flags);
        ASSERT_NE(device, nullptr);
        TakeCalls();
        MaterialPropertyBlock block;
        block.AddPropertyTexture(texture, kTexDim2D, 42);
        block.AddPropertyFloat(scale, 0.5f);
        device->SetMaterialProperties(block);
        // Replacing the contents right after the call shows whether the values were copied. If 9.0
        // appeared in the result, the worker would have read the caller's block.
        block.Clear(); // the caller may change its block at once
        block.AddPropertyFloat(scale, 9.0f);
        // An empty block produces no call, so one line is expected and not two.
        device->SetMaterialProperties(MaterialPropertyBlock());
        delete device;

        std::vector<std::string> calls = TakeCalls();
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& c)
                                   { return c.find("ApplyShaderPropertyList") != 0; }),
                    calls.end());
        // Reads as name 7 with dimension 2 and texture 42, then name 8 without a dimension and the
        // value 0.5.
        EXPECT_EQ(calls, std::vector<std::string>({"ApplyShaderPropertyList 7:2=42 8:0=0.500000"}));
    }
}

TEST_F(GfxDeviceClientTest, BatchedMeshPartsReachTheWorkerWithCopiesOfTheirVertices)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    TakeCalls();
    // Four vertices of a position and one more float (16 bytes); the part uses vertices 2
    // and 3, so only those travel, numbered from 0.
    float vertices[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 20, 3, 3, 3, 30};
    // The indices refer to the whole source. Since only vertices 2 and 3 are sent, the client
    // subtracts the first vertex and the worker receives 0, 1, 0.
    std::uint16_t indices[3] = {2, 3, 2};
    BatchVertexSource source;
    source.data = reinterpret_cast<const std::uint8_t*>(vertices);
    source.stride = 16;
    source.vertexCount = 4;
    source.channelOffsets[kShaderChannelVertex] = 0;
    DynamicBatchMeshData part;
    part.vertices = &source;
    // Vertex 2 starts at byte 32 of the source, which is element 8 of the float array.
    part.firstVertex = 2;
    part.vertexCount = 2;
    part.indices = indices;
    part.indexCount = 3;
    part.channelFlags = kBatchInverseTransposeNormals;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.m_Data[12] = 5.0f;
    device->DynamicBatchMesh(matrix, part);
    // The caller may change its arrays at once: the worker batches what was passed.
    vertices[8] = 99;
    indices[0] = 3;
    // Vertices 2 to 4 would be needed, but the source has only 0 to 3.
    part.vertexCount = 3; // past the source's vertices: nothing is sent
    device->DynamicBatchMesh(matrix, part);
    delete device;

    std::vector<std::string> calls = TakeCalls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.find("DynamicBatchMesh") != 0; }),
                calls.end());
    // The first vertex is now 0, because the copy starts with the part's own vertices. The final
    // 16 is the channel flag, and the 16 before it is the stride.
    const std::vector<std::string> expected = {
        "DynamicBatchMesh 5.000000 16 0 0 | 2 2 2 20 3 3 3 30 | 0 1 0 | 16"};
    EXPECT_EQ(calls, expected);
}

TEST_F(GfxDeviceClientTest, WorkerThreadIsNamedAndPresentsPaceTheFrames)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    // The system keeps 15 characters of the name.
    bool found = false;
    // Linux lists every thread of the process as a directory here, with the thread's name in its
    // comm file. An entry whose file cannot be opened fails the getline and is skipped.
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
        {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "ZelvaGfxDeviceW")
                found = true;
        }
        closedir(tasks);
    }
    EXPECT_TRUE(found);
    // The thread object keeps the full name, longer than the one the system stores.
    EXPECT_STREQ(client->GetWorker()->GetThread()->GetName(), "ZelvaGfxDeviceWorker");

    // Two presents without a frame between: the next frame waits for exactly one signal.
    device->PresentFrame(nullptr);
    device->PresentFrame(nullptr);
    // Waits for the signal of the first present. The second present did not ask for one, so
    // waiting a second time would not end.
    device->BeginFrame();
    EXPECT_FALSE(client->IsPresentPending());
    // The signal proves only that the first present has run. The second may or may not have
    // followed by now, hence "at least".
    EXPECT_GE(client->GetWorker()->GetLastPresented(), 1u);
    device->EndFrame();
    // After this the worker has executed every command, so the number of the last present is
    // exact.
    device->FinishRendering();
    EXPECT_EQ(client->GetWorker()->GetLastPresented(), 2u);
    delete device;
}

TEST_F(GfxDeviceClientTest, ClientWithoutThreadCallsTheRealDeviceDirectly)
{
    // Without the threaded flag there is still a worker object, but it has no thread and the calls
    // run on the caller's thread.
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeNonThreaded);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    EXPECT_FALSE(client->GetWorker()->IsThreaded());
    TakeCalls();
    device->SetViewport(RectInt(5, 6, 7, 8));
    device->SetTextureName(2, "x");
    // Fences and context hand-overs belong to the threaded mode only.
    EXPECT_EQ(device->InsertCPUFence(), 0u);
    device->AcquireContext();
    EXPECT_EQ(client->GetContextOwnershipCount(), 0);
    // Taken without FinishRendering: each call had already run when it returned. The context
    // acquire left no trace.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>({"SetViewport 5 6 7 8", "SetTextureName 2 'x'"}));
    delete device;
}

// A sub-program's owner deletes it right after DestroySubProgram: what the worker hands the
// real device later is the device program's address, taken when the call was made.
TEST_F(GfxDeviceClientTest, DestroySubProgramReachesTheRealDeviceWithTheProgramAddress)
{
    const struct
    {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"threaded", kGfxCreateThreaded},
        {"without thread", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, c.flags);
        ASSERT_NE(device, nullptr);
        TakeCalls();
        // Any address will do, because the program is not read anywhere on the way. Only the
        // number is compared.
        int storage = 0;
        GpuProgram* program = reinterpret_cast<GpuProgram*>(&storage);
        device->DestroySubProgram(program);
        // A null program is passed on as address 0 and not dropped, so the expected list has two
        // lines.
        device->DestroySubProgram(nullptr); // a sub-program that never got a device program
        // Runs what is still queued, which the threaded case needs before the calls are taken.
        delete device;
        std::vector<std::string> calls = TakeCalls();
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& call)
                                   { return call.rfind("DestroySubProgram", 0) != 0; }),
                    calls.end());
        EXPECT_EQ(calls,
                  std::vector<std::string>(
                      {"DestroySubProgram " + std::to_string(reinterpret_cast<std::uintptr_t>(program)),
                       "DestroySubProgram 0"}));
    }
}

TEST_F(GfxDeviceClientTest, FailedRealDeviceGivesNoClient)
{
    // Without a creator no real device can be made. TearDown puts the saved creator back.
    SetGfxDeviceCreator(kGfxRendererD3D11, nullptr);
    EXPECT_EQ(CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded), nullptr);
    // The threading mode has to stay as it was, since there is no client that it could describe.
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
}

TEST_F(GfxDeviceClientTest, UploadsByReferenceAndCopiedReachTheDeviceAlike)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    std::vector<std::uint8_t> pixels(1000);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 13);
    std::uint32_t sum = 0;
    for (std::uint8_t p : pixels)
        sum = sum * 31 + p;
    // Copied data makes the command grow with the texture, 40 + 1000 bytes. By reference it
    // carries only the 8-byte address, so the caller's memory must stay valid until the worker has
    // read it.
    const struct
    {
        std::uint32_t flags;
        std::uint64_t recordBytes; // after the id: ten words, then the data or its address
    } cases[] = {{0, 40 + 1000}, {kUploadTextureDataByReference, 40 + 8}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.flags);
        TakeCalls();
        const std::uint64_t before = client->GetCurrentStream()->GetWriterPosition();
        device->UploadTexture2D(4, kTexDim2D, pixels.data(), int(pixels.size()), 10, 25, 4, 1, test.flags, 0,
                                0);
        // Measured before FinishRendering, which writes a command of its own. The added 4 bytes
        // are the id.
        EXPECT_EQ(client->GetCurrentStream()->GetWriterPosition() - before, 4 + test.recordBytes);
        device->FinishRendering(); // the caller keeps by-reference data until the worker used it
        EXPECT_EQ(TakeCalls(), std::vector<std::string>(
                                   {"UploadTexture2D 4 1000 " + std::to_string(sum), "FinishRendering"}));
    }
    delete device;
}

TEST_F(GfxDeviceClientTest, ThreadedOnlyCommandsBypassARecordingWithoutThread)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, 0);
    ASSERT_NE(device, nullptr);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    TakeCalls();
    // Recording turns serialization on even without a thread, and from here on some calls go into
    // the recording and others do not.
    ASSERT_TRUE(device->BeginRecording());
    EXPECT_TRUE(client->IsSerializing());
    ChannelAssigns channels;
    VertexStreamSource stream;
    DrawBuffersRange range;
    GfxTextureParam texture;
    // The draw is not put into a recording in this mode and runs at once.
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels);
    device->SetTextures(kShaderFragment, 1, &texture);
    // The draw went to the real device; the texture binding is in the recording.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>({"DrawBuffers 1 1"}));
    const std::vector<std::uint32_t> words = WrittenWords(*client);
    // Three words for id, stage and count, and three for the single texture parameter.
    ASSERT_EQ(words.size(), 3u + 3u);
    EXPECT_EQ(words[0], 10026u);
    EXPECT_EQ(words[1], std::uint32_t(kShaderFragment));
    EXPECT_EQ(words[2], 1u);
    const ShaderLab::ShaderPassContext passContext;
    // Ends the recording and runs what it holds. After this, calls go straight to the real device
    // again.
    device->EndRecording(nullptr, passContext);
    EXPECT_FALSE(client->IsSerializing());
    device->SetTextures(kShaderVertex, 0, nullptr);
    // The end of the recording replays the recorded binding once; the next one goes direct.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>({"SetTextures 2 1", "SetTextures 1 0"}));
    delete device;
}

TEST(GfxDeviceClientStream, ColourAndDepthTargetsOfDifferentSizes)
{
    const char* kError = "Dimensions of color surface does not match dimensions of depth surface";
    struct Case
    {
        bool backBufferColor;
        int depthWidth;
        bool logged;
    };
    // The sizes are compared only if the colour target is a texture. The back buffer is 64 high or
    // not, its size does not lead to a message.
    const Case cases[] = {{false, 32, true}, {false, 64, false}, {true, 32, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.backBufferColor) + " " + std::to_string(test.depthWidth));
        UnreadClient c;
        // Also starts the log capture, because this test does not use the fixture that would do
        // so.
        ClearLog();
        RenderSurfaceHandle color = test.backBufferColor
                                        ? c.client.GetBackBufferColorSurface()
                                        : c.client.CreateRenderColorSurface(1, 64, 64, 1, 1, kTexDim2D, 0, 0);
        RenderSurfaceHandle depth =
            c.client.CreateRenderDepthSurface(2, test.depthWidth, 64, 1, kTexDim2D, 0, 0);
        RenderSurfaceSetup setup;
        setup.color[0] = color.object;
        setup.depth = depth.object;
        c.client.SetRenderTargets(setup);
        // The mismatch is only reported. The client goes on and makes both surfaces current.
        EXPECT_EQ(CountLogLines(kError), test.logged ? 1 : 0);
        // The targets are set all the same.
        EXPECT_EQ(c.client.GetActiveRenderColorSurface(0), color);
        EXPECT_EQ(c.client.GetActiveRenderDepthSurface(), depth);
        EXPECT_EQ(c.client.GetCurrentTargetWidth(), color.object->width);
        // The back buffer surface belongs to the client. Only surfaces created by the test are
        // freed here.
        if (!test.backBufferColor)
            Free(color.object);
        Free(depth.object);
    }
}

TEST_F(GfxDeviceClientTest, ResetForLostDeviceMarksDynamicBuffers)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, 0);
    ASSERT_NE(device, nullptr);
    const GfxBufferMode modes[] = {kGfxBufferModeStatic, kGfxBufferModeDynamic,
                                   kGfxBufferModeDynamicNoDiscard, kGfxBufferModeStreamOut};
    std::vector<ClientDeviceVertexBuffer*> buffers;
    for (GfxBufferMode mode : modes)
    {
        ClientDeviceVertexBuffer* buffer =
            static_cast<ClientDeviceVertexBuffer*>(device->CreateVertexBuffer());
        // The mode given in the update decides whether the buffer counts as dynamic.
        device->UpdateVertexBuffer(buffer, mode, kGfxBufferModeStatic, 8, nullptr, 0);
        buffers.push_back(buffer);
    }
    // Marks the two dynamic kinds as lost. Static and stream-out buffers keep their state.
    device->ReleaseResourcesForReset();
    for (size_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(buffers[i]->IsLost(),
                  modes[i] == kGfxBufferModeDynamic || modes[i] == kGfxBufferModeDynamicNoDiscard)
            << "mode " << modes[i];
    // The next update brings a buffer back.
    device->UpdateVertexBuffer(buffers[1], kGfxBufferModeDynamic, kGfxBufferModeStatic, 8, nullptr, 0);
    EXPECT_FALSE(buffers[1]->IsLost());
    for (ClientDeviceVertexBuffer* buffer : buffers)
        device->DeleteVertexBuffer(buffer);
    delete device;
}

TEST_F(GfxDeviceClientTest, StateChangesBeyondTheRingSizeDrainWithoutAPublish)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    TakeCalls();
    // 8 bytes each: three times the ring, none of them a publishing command.
    const int count = 3 * int(GfxDeviceClient::kLiveStreamSize / 8);
    for (int i = 0; i < count; ++i)
        device->SetWireframe((i & 1) != 0);
    device->FinishRendering();
    const std::vector<std::string> calls = TakeCalls();
    // One more than the loop count for FinishRendering. The size has to be right before the last
    // wireframe call is read by index.
    ASSERT_EQ(calls.size(), size_t(count) + 1);
    // The last i is 3145727, an odd number, so the final state is on.
    EXPECT_EQ(calls[count - 1], "SetWireframe 1");
    delete device;
}

TEST_F(GfxDeviceClientTest, FrameStatisticsComeFromTheWorkersPublishedCopy)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    // The timer starts on the worker's side, since the command goes through the stream like the
    // draw counts after it.
    device->BeginFrameStats();
    device->AddDrawCallStats(10, 30, 2);
    device->AddDrawCallStats(5, 15, 1);
    // The client's own block does not count what the worker executes.
    EXPECT_EQ(device->GetFrameStats().plain.calls, 0);
    device->SynchronizeFrameStats(); // takes the copy published so far, then asks for a new one
    // Makes sure the worker has published the copy that was asked for just now.
    device->FinishRendering();
    // The second call takes over that copy. The first could only get the one from before the
    // counting.
    device->SynchronizeFrameStats();
    const GfxDeviceStats& stats = device->GetFrameStats();
    EXPECT_EQ(stats.plain.calls, 2);
    // Two draws with 2 and 1 draw calls. The calls counter above counts how often the function was
    // called.
    EXPECT_EQ(stats.plain.drawCalls, 3);
    EXPECT_EQ(stats.plain.primitives, 15);
    EXPECT_EQ(stats.plain.vertices, 45);
    device->EndFrameStats();
    delete device;
}

TEST_F(GfxDeviceClientTest, Direct3D12StartsWithOnePresentCredit)
{
    // The fixture saves only the Direct3D 11 entry, so this one is saved and restored by the test
    // itself.
    GfxDeviceCreator previous = GetGfxDeviceCreator(kGfxRendererD3D12);
    SetGfxDeviceCreator(kGfxRendererD3D12, &CreateRecordingDevice);
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D12, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    device->PresentFrame(nullptr);
    // One credit exists from the start and the present adds another.
    device->BeginFrame(); // takes one of the two credits
    device->EndFrame();
    device->FinishRendering();
    // The other credit is still there: this wait returns without a further present.
    client->GetWorker()->WaitForSemaphore(GfxDeviceWorker::kPresentSemaphore);
    delete device;
    SetGfxDeviceCreator(kGfxRendererD3D12, previous);
}

TEST_F(GfxDeviceClientTest, DynamicGeometryTravelsAsBufferWritesAndDraws)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    TakeCalls();
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle handle;
    // Asks for three vertices of 12 bytes and no indices, so the chunk has 36 bytes to fill.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, handle));
    ASSERT_NE(handle.vbPtr, nullptr);
    std::memset(handle.vbPtr, 0x5A, 36);
    // Gives the number of vertices actually written. The draw has to come after this, when the
    // data has been handed over.
    vbo.ReleaseChunk(handle, 3, 0);
    ChannelAssigns channels;
    vbo.DrawChunk(handle, channels, nullptr);
    device->FinishRendering();
    const std::vector<std::string> calls = TakeCalls();
    // The chunk's bytes reached the real buffer, and the draw names the real buffer.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "EndWriteVertices 36 90"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawBuffers 1 1"), calls.end());
    // The chunk is given back only after the draw has been issued.
    vbo.FreeChunk(handle);
    delete device;
}

// Each operation writes the id the command list gives it.
TEST(GfxDeviceClientStream, OperationsWriteTheirListedIds)
{
    // Shared arguments for the calls below. Their contents do not matter, since only the id at the
    // start of the stream is checked.
    Matrix4x4f matrix;
    matrix.SetIdentity();
    GfxBlendState blend;
    GfxDepthState depth;
    GfxStencilState stencil;
    GfxRasterState raster;
    ChannelAssigns channels;
    std::uint8_t bytes[64] = {}; // also stands for a 32-byte channel layout
    // Each row makes one call. Where the client hands out an object, the row frees it, because no
    // worker will run its destruction.
    const struct
    {
        std::uint32_t id;
        std::function<void(GfxDeviceClient&)> call;
    } cases[] = {
        {kGfxCmd_InvalidateState, [](GfxDeviceClient& d) { d.InvalidateState(); }},
        {kGfxCmd_SetMaxBufferedFrames, [](GfxDeviceClient& d) { d.SetMaxBufferedFrames(2); }},
        {kGfxCmd_Clear, [](GfxDeviceClient& d) { d.Clear(kGfxClearAll, ColorRGBAf(), 1.0f, 0); }},
        {kGfxCmd_SetUserBackfaceMode, [](GfxDeviceClient& d) { d.SetUserBackfaceMode(true); }},
        {kGfxCmd_SetForceCullMode, [](GfxDeviceClient& d) { d.SetForceCullMode(1); }},
        {kGfxCmd_SetInvertProjectionMatrix, [](GfxDeviceClient& d) { d.SetInvertProjectionMatrix(true); }},
        {kGfxCmd_RenderTargetBarrier, [](GfxDeviceClient& d) { d.RenderTargetBarrier(); }},
        {kGfxCmd_CreateBlendState, [&](GfxDeviceClient& d) { d.CreateBlendState(blend); }},
        {kGfxCmd_CreateDepthState, [&](GfxDeviceClient& d) { d.CreateDepthState(depth); }},
        {kGfxCmd_CreateStencilState, [&](GfxDeviceClient& d) { d.CreateStencilState(stencil); }},
        {kGfxCmd_CreateRasterState, [&](GfxDeviceClient& d) { d.CreateRasterState(raster); }},
        {kGfxCmd_SetBlendState, [](GfxDeviceClient& d) { d.SetBlendState(nullptr); }},
        {kGfxCmd_SetDepthState, [](GfxDeviceClient& d) { d.SetDepthState(nullptr); }},
        {kGfxCmd_SetStencilState, [](GfxDeviceClient& d) { d.SetStencilState(nullptr, 1); }},
        {kGfxCmd_SetRasterState, [](GfxDeviceClient& d) { d.SetRasterState(nullptr); }},
        {kGfxCmd_SetSRGBWrite, [](GfxDeviceClient& d) { d.SetSRGBWrite(true); }},
        {kGfxCmd_SetWorldMatrix, [&](GfxDeviceClient& d) { d.SetWorldMatrix(matrix); }},
        {kGfxCmd_SetViewMatrix, [&](GfxDeviceClient& d) { d.SetViewMatrix(matrix); }},
        {kGfxCmd_SetProjectionMatrix, [&](GfxDeviceClient& d) { d.SetProjectionMatrix(matrix); }},
        {kGfxCmd_SetLODFade, [](GfxDeviceClient& d) { d.SetLODFade(0.5f); }},
        {kGfxCmd_SetOddNegativeScale, [](GfxDeviceClient& d) { d.SetOddNegativeScale(true); }},
        {kGfxCmd_SetViewport, [](GfxDeviceClient& d) { d.SetViewport(RectInt(0, 0, 1, 1)); }},
        {kGfxCmd_SetScissorRect, [](GfxDeviceClient& d) { d.SetScissorRect(RectInt(0, 0, 1, 1)); }},
        {kGfxCmd_DisableScissor, [](GfxDeviceClient& d) { d.DisableScissor(); }},
        {kGfxCmd_SetTextures, [](GfxDeviceClient& d) { d.SetTextures(kShaderVertex, 0, nullptr); }},
        {kGfxCmd_SetTextureParams,
         [](GfxDeviceClient& d) { d.SetTextureParams(1, kTexDim2D, 0, 0, 1, 0.0f, false, 0); }},
        {kGfxCmd_DestroySubProgram, [](GfxDeviceClient& d) { d.DestroySubProgram(nullptr); }},
        {kGfxCmd_RegisterConstantBuffer, [](GfxDeviceClient& d) { d.RegisterConstantBuffer(1, 16); }},
        {kGfxCmd_AddBatchedDrawStats, [](GfxDeviceClient& d) { d.AddBatchedDrawStats(1, 2, 3); }},
        {kGfxCmd_EndDynamicBatching, [](GfxDeviceClient& d) { d.EndDynamicBatching(TransformType(0)); }},
        {kGfxCmd_AddDrawCallStats, [](GfxDeviceClient& d) { d.AddDrawCallStats(1, 2, 3); }},
        {kGfxCmd_IncrementFrameStatCounter, [](GfxDeviceClient& d) { d.IncrementFrameStatCounter(); }},
        {kGfxCmd_ReleaseSharedMeshData, [](GfxDeviceClient& d) { d.ReleaseSharedMeshData(nullptr); }},
        {kGfxCmd_CreateSkinPoseBuffer, [](GfxDeviceClient& d) { Free(d.CreateSkinPoseBuffer()); }},
        {kGfxCmd_CreateRenderColorSurface,
         [](GfxDeviceClient& d) { Free(d.CreateRenderColorSurface(1, 4, 4, 1, 1, kTexDim2D, 0, 0).object); }},
        {kGfxCmd_CreateRenderDepthSurface,
         [](GfxDeviceClient& d) { Free(d.CreateRenderDepthSurface(1, 4, 4, 1, kTexDim2D, 0, 0).object); }},
        {kGfxCmd_RegisterNativeTexture, [](GfxDeviceClient& d) { d.RegisterNativeTexture(1, 2, kTexDim2D); }},
        {kGfxCmd_UnregisterNativeTexture, [](GfxDeviceClient& d) { d.UnregisterNativeTexture(1); }},
        {kGfxCmd_UploadTextureSubData2D,
         [&](GfxDeviceClient& d) { d.UploadTextureSubData2D(1, bytes, 16, 0, 0, 0, 2, 2, 4, 0); }},
        {kGfxCmd_UploadTextureCube,
         [&](GfxDeviceClient& d) { d.UploadTextureCube(1, bytes, 12, 2, 1, 4, 1, 0, 0); }},
        {kGfxCmd_UploadTexture3D,
         [&](GfxDeviceClient& d) { d.UploadTexture3D(1, bytes, 8, 2, 2, 2, 4, 1, 0); }},
        {kGfxCmd_DeleteTexture, [](GfxDeviceClient& d) { d.DeleteTexture(1); }},
        {kGfxCmd_CreateSparseTexture, [](GfxDeviceClient& d) { d.CreateSparseTexture(1, 4, 4, 4, 1, 0); }},
        {kGfxCmd_UploadSparseTextureTile,
         [&](GfxDeviceClient& d) { d.UploadSparseTextureTile(1, 0, 0, 0, bytes, 16, 8); }},
        {kGfxCmd_BeginFrame, [](GfxDeviceClient& d) { d.BeginFrame(); }},
        {kGfxCmd_FinishRendering, [](GfxDeviceClient& d) { d.FinishRendering(); }},
        {kGfxCmd_InsertCPUFence, [](GfxDeviceClient& d) { d.InsertCPUFence(); }},
        {kGfxCmd_ImmediateVertex, [](GfxDeviceClient& d) { d.ImmediateVertex(1, 2, 3); }},
        {kGfxCmd_ImmediateNormal, [](GfxDeviceClient& d) { d.ImmediateNormal(1, 2, 3); }},
        {kGfxCmd_ImmediateColor, [](GfxDeviceClient& d) { d.ImmediateColor(1, 2, 3, 4); }},
        {kGfxCmd_ImmediateTexCoordAll, [](GfxDeviceClient& d) { d.ImmediateTexCoordAll(1, 2, 3); }},
        {kGfxCmd_ImmediateTexCoord, [](GfxDeviceClient& d) { d.ImmediateTexCoord(0, 1, 2, 3); }},
        {kGfxCmd_ImmediateEnd, [](GfxDeviceClient& d) { d.ImmediateEnd(); }},
        {kGfxCmd_GrabIntoRenderTexture, [](GfxDeviceClient& d)
         { d.GrabIntoRenderTexture(RenderSurfaceHandle(), RenderSurfaceHandle(), 0, 0, 1, 1); }},
        {kGfxCmd_SetActiveContext, [](GfxDeviceClient& d) { d.SetActiveContext(nullptr); }},
        {kGfxCmd_ResetFrameStats, [](GfxDeviceClient& d) { d.ResetFrameStats(); }},
        {kGfxCmd_BeginFrameStats, [](GfxDeviceClient& d) { d.BeginFrameStats(); }},
        {kGfxCmd_EndFrameStats, [](GfxDeviceClient& d) { d.EndFrameStats(); }},
        {kGfxCmd_SaveFrameStats, [](GfxDeviceClient& d) { d.SaveFrameStats(); }},
        {kGfxCmd_RestoreFrameStats, [](GfxDeviceClient& d) { d.RestoreFrameStats(); }},
        {kGfxCmd_SynchronizeFrameStats, [](GfxDeviceClient& d) { d.SynchronizeFrameStats(); }},
        {kGfxCmd_SetGlobalDepthBias, [](GfxDeviceClient& d) { d.SetGlobalDepthBias(1, 2); }},
        {kGfxCmd_SetWireframe, [](GfxDeviceClient& d) { d.SetWireframe(true); }},
        {kGfxCmd_CreateIndexBuffer, [](GfxDeviceClient& d) { Free(d.CreateIndexBuffer()); }},
        {kGfxCmd_CreateVertexBuffer, [](GfxDeviceClient& d) { Free(d.CreateVertexBuffer()); }},
        {kGfxCmd_GetVertexDeclaration, [&](GfxDeviceClient& d)
         { d.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(bytes)); }},
        {kGfxCmd_EndDynamicVBOFrame, [](GfxDeviceClient& d) { d.EndDynamicVBOFrame(); }},
        {kGfxCmd_AllocRenderSurface, [](GfxDeviceClient& d) { Free(d.AllocRenderSurface(true)); }},
        {kGfxCmd_IssuePluginEvent, [](GfxDeviceClient& d) { d.IssuePluginEvent(3); }},
        {kGfxCmd_IssuePluginEventCallback,
         [](GfxDeviceClient& d) { d.IssuePluginEventCallback(nullptr, 3); }},
        {kGfxCmd_SetComputeBufferData, [&](GfxDeviceClient& d) { d.SetComputeBufferData(1, bytes, 16); }},
        {kGfxCmd_GetComputeBufferData, [&](GfxDeviceClient& d) { d.GetComputeBufferData(1, bytes, 16); }},
        {kGfxCmd_CopyComputeBufferCount, [](GfxDeviceClient& d) { d.CopyComputeBufferCount(1, 2, 0); }},
        {kGfxCmd_SetRandomWriteTargetTexture,
         [](GfxDeviceClient& d) { d.SetRandomWriteTargetTexture(0, 1); }},
        {kGfxCmd_SetRandomWriteTargetBuffer, [](GfxDeviceClient& d) { d.SetRandomWriteTargetBuffer(0, 1); }},
        {kGfxCmd_ClearRandomWriteTargets, [](GfxDeviceClient& d) { d.ClearRandomWriteTargets(); }},
        {kGfxCmd_CreateComputeProgram, [&](GfxDeviceClient& d) { Free(d.CreateComputeProgram(bytes, 16)); }},
        {kGfxCmd_CreateComputeBuffer, [](GfxDeviceClient& d) { d.CreateComputeBuffer(1, 4, 16, 0); }},
        {kGfxCmd_DestroyComputeBuffer, [](GfxDeviceClient& d) { d.DestroyComputeBuffer(1); }},
        {kGfxCmd_DrawNullGeometry, [](GfxDeviceClient& d) { d.DrawNullGeometry(kPrimitiveTriangles, 3, 1); }},
        {kGfxCmd_DrawNullGeometryIndirect,
         [](GfxDeviceClient& d) { d.DrawNullGeometryIndirect(kPrimitiveTriangles, 1, 0); }},
        {kGfxCmd_SetStereoTarget, [](GfxDeviceClient& d) { d.SetStereoTarget(1); }},
        {kGfxCmd_InvokeVRDeviceEvent, [](GfxDeviceClient& d) { d.InvokeVRDeviceEvent(1); }},
        {kGfxCmd_InvokeVRDeviceUpdate, [](GfxDeviceClient& d) { d.InvokeVRDeviceUpdate(1); }},
        {kGfxCmd_InvokeVRDeviceQuery, [](GfxDeviceClient& d) { d.InvokeVRDeviceQuery(1); }},
        {kGfxCmd_SetRenderSurfaceName, [](GfxDeviceClient& d) { d.SetRenderSurfaceName(nullptr, "s"); }},
        {kGfxCmd_SetVertexBufferName, [](GfxDeviceClient& d) { d.SetVertexBufferName(nullptr, "v"); }},
        {kGfxCmd_SetIndexBufferName, [](GfxDeviceClient& d) { d.SetIndexBufferName(nullptr, "i"); }},
        {kGfxCmd_SetGpuProgramName, [](GfxDeviceClient& d) { d.SetGpuProgramName(nullptr, "p"); }},
        {kGfxCmd_SetRenderTargetDisplay, [](GfxDeviceClient& d) { d.SetRenderTargetDisplay(1); }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases));
        // A new client for every row, so the first word in its stream is the id of this operation
        // and no state is left from the row before.
        UnreadClient c;
        test.call(c.client);
        const std::vector<std::uint32_t> words = WrittenWords(c.client);
        // An operation that writes nothing is caught here, before the first word is read.
        ASSERT_FALSE(words.empty()) << GetGfxCommandName(test.id);
        EXPECT_EQ(words[0], test.id) << GetGfxCommandName(test.id) << " wrote " << words[0];
        // Ties the operations to the command table: an id that is written must also be one the
        // table knows.
        EXPECT_TRUE(IsKnownGfxCommand(words[0]));
    }
}
