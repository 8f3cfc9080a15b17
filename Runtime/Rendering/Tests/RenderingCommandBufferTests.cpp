// Command buffers: the recorded sizes, execution of the stream (unknown codes, unresolvable
// targets, invalid passes, restored state) and the per-event lists of cameras and lights.

#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Tests/PipelineTestSupport.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Keeps the three matrices as plain members and returns them through the getters, so whatever
// reads the current matrices and sets them again goes through storage the tests can inspect. Clear
// keeps nothing but the flags; colour, depth and stencil are dropped.
class CommandTestDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    CommandTestDevice() : shaderlabtest::ShaderLabRecordingDevice(kGfxRendererNull) {}
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    void SetViewMatrix(const Matrix4x4f& m) override { view = m; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    void Clear(uint32_t flags, const ColorRGBAf&, float, int) override { clears.push_back(flags); }
    Matrix4x4f world, view, projection;
    std::vector<uint32_t> clears;
};

// Makes and releases a buffer around a test.
struct BufferHolder
{
    // Creating the buffer gives the holder one reference, which the destructor hands back. Copying
    // a holder would copy the bare pointer and release the same reference twice, so it is used as
    // a local object and not passed around by value.
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    ~BufferHolder() { buffer->Release(); }
    RenderingCommandBuffer* operator->() const { return buffer; }
};

// These are globals because the plug-in callback is a plain function pointer without user data.
// They keep their values from one test to the next, so a test sets the counter to 0 before it
// executes a buffer.
int s_PluginEvents = 0;
int s_LastPluginEvent = -1;
void CountPluginEvent(int eventID)
{
    ++s_PluginEvents;
    s_LastPluginEvent = eventID;
}

// Execution works on a property sheet taken from the context; here it is the global one. A test
// that sets shader globals uses a sheet of its own instead, so that nothing stays behind in the
// shared one.
ShaderLab::ShaderPassContext GlobalContext()
{
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    return context;
}

// Counts the captured lines that contain the text, which lets a test tell a message logged once
// from one repeated at each execution. The captured lines have to be cleared at the start of the
// test, otherwise lines of earlier tests count too.
int CountLines(const std::string& text)
{
    return int(std::count_if(logcapture::Lines().begin(), logcapture::Lines().end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}
} // namespace

// Records one command per case into an emptied buffer and compares the bytes used. Nothing is
// executed here, which is why null renderers, meshes and materials can be recorded.
TEST(RenderingCommandBuffer, RecordedSizesIncludeEachCodeAndItsPayload)
{
    logcapture::Lines().clear();
    BufferHolder b;
    EXPECT_EQ(b->GetName(), "Unnamed command buffer");
    EXPECT_EQ(b->GetCapacity(), 256u);
    EXPECT_EQ(b->GetRefCount(), 1);
    Matrix4x4f matrix;
    // One float and one vector make 2 properties with 1 + 4 = 5 values. The DrawMesh case with
    // this block therefore adds 16 * 2 + 4 * 5 = 52 bytes, giving 4 + 84 + 52 = 140.
    MaterialPropertyBlock block;
    block.AddPropertyFloat(ShaderLab::FastPropertyName("_A"), 1.0f);
    block.AddPropertyVector(ShaderLab::FastPropertyName("_B"), Vector4f(1, 2, 3, 4));
    const RenderTargetIdentifier colors[2] = {RenderTargetIdentifier::FromTexture(5),
                                              RenderTargetIdentifier::FromName(0, 7)};
    struct Case
    {
        const char* what;
        size_t bytes;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        // Everything a case may need is passed in as a parameter, and each lambda names just those
        // it uses.
        void (*record)(RenderingCommandBuffer&, const Matrix4x4f&, const MaterialPropertyBlock&,
                       const RenderTargetIdentifier*);
    };
    // The first term of each sum is the 4-byte command code, the rest is the payload. A change to
    // the payload of a command changes its sum here.
    const Case cases[] = {
        {"DrawRenderer", 4 + 12,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.DrawRenderer(nullptr, 3, nullptr, 1, 2); }},
        {"DrawMesh without block", 4 + 84,
         [](RenderingCommandBuffer& c, const Matrix4x4f& m, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.DrawMesh(nullptr, m, nullptr, 0, -1, nullptr); }},
        {"DrawMesh with 2 properties and 5 values", 4 + 84 + 16 * 2 + 4 * 5,
         [](RenderingCommandBuffer& c, const Matrix4x4f& m, const MaterialPropertyBlock& p,
            const RenderTargetIdentifier*) { c.DrawMesh(nullptr, m, nullptr, 0, -1, &p); }},
        {"DrawProcedural", 4 + 92,
         [](RenderingCommandBuffer& c, const Matrix4x4f& m, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.DrawProcedural(m, nullptr, 0, 0, 3, 1, nullptr); }},
        {"SetRenderTarget", 4 + 20,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier* t) { c.SetRenderTarget(t[0], 0, -1); }},
        {"SetRenderTargets", 4 + 120,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier* t) { c.SetRenderTargets(2, t, t[0], 0, -1); }},
        {"Blit", 4 + 32,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier* t) { c.Blit(t[0], t[1], nullptr, -1); }},
        {"ClearRenderTarget", 4 + 28,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.ClearRenderTarget(7, ColorRGBAf(), 1.0f, 0); }},
        {"GetTemporaryRT", 4 + 32,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.GetTemporaryRT(1, 8, 8, 0, 0, 0, 0, 1); }},
        {"ReleaseTemporaryRT", 4 + 4,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.ReleaseTemporaryRT(1); }},
        {"SetGlobalVector", 4 + 20,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.SetGlobalVector(1, Vector4f()); }},
        {"SetGlobalMatrix", 4 + 68,
         [](RenderingCommandBuffer& c, const Matrix4x4f& m, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.SetGlobalMatrix(1, m); }},
        {"SetGlobalTexture", 4 + 16,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier* t) { c.SetGlobalTexture(1, t[0]); }},
        {"IssuePluginEvent", 4 + 12,
         [](RenderingCommandBuffer& c, const Matrix4x4f&, const MaterialPropertyBlock&,
            const RenderTargetIdentifier*) { c.IssuePluginEvent(&CountPluginEvent, 3); }},
    };
    for (const Case& c : cases)
    {
        // Brings the size back to 0, so that the check below measures one command and not the sum
        // of the cases so far.
        b->Clear();
        c.record(*b.buffer, matrix, block, colors);
        EXPECT_EQ(b->GetSizeInBytes(), c.bytes) << c.what;
    }
    // A colour count outside 1-8 records nothing.
    b->Clear();
    // The array has just two entries, so a count of 9 has to be refused before the entries are
    // read.
    b->SetRenderTargets(9, colors, colors[0], 0, -1);
    EXPECT_EQ(b->GetSizeInBytes(), 0u);
    EXPECT_TRUE(logcapture::Has("Invalid color buffer count for SetRenderTarget"));
    // The store grows by at least 8192 bytes and keeps what it held.
    b->Clear();
    // Recorded first on purpose: its payload begins right after the 4-byte code, so the name index
    // 42 sits at byte 4 and shows whether the old contents survive when the store grows.
    b->SetGlobalFloat(42, 0.5f);
    // Twenty matrix commands of 4 + 68 = 72 bytes need 1440 bytes. That is more than the 256 the
    // buffer starts with and far less than 8448, so exactly one growth step is expected.
    for (int i = 0; i < 20; ++i)
        b->SetGlobalMatrix(1, matrix);
    EXPECT_EQ(b->GetCapacity(), 256u + 8192u);
    int32_t first = 0;
    // The stream is a byte array, so the integer is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&first, b->GetData() + 4, 4);
    EXPECT_EQ(first, 42);
}

// The spoiled command comes first and an intact one follows, so the test shows both that the bad
// code is reported and that nothing after it runs.
TEST(RenderingCommandBuffer, UnknownCodeStopsTheBufferWithOneMessage)
{
    logcapture::Lines().clear();
    CommandTestDevice device;
    // Starts the set of messages already logged once afresh. Without this, the same message from
    // an earlier test could suppress the line counted below.
    DestroyLogOnceSet();
    CreateLogOnceSet();
    BufferHolder b;
    b->SetName("broken");
    b->IssuePluginEvent(&CountPluginEvent, 1);
    b->IssuePluginEvent(&CountPluginEvent, 2);
    // Spoil the first code.
    int32_t bad = 99;
    // Overwrites just the 4 bytes of the first code. Its payload and the whole second command stay
    // as recorded.
    std::memcpy(const_cast<uint8_t*>(b->GetData()), &bad, 4);
    s_PluginEvents = 0;
    ShaderLab::ShaderPassContext context = GlobalContext();
    b->Execute(context, nullptr);
    // The second run meets the same bad code again, and still a single line is expected in the
    // log.
    b->Execute(context, nullptr);
    // The intact second event must not run either. Payload sizes differ from command to command,
    // so behind an unknown code the start of the next command cannot be found.
    EXPECT_EQ(s_PluginEvents, 0);
    EXPECT_EQ(CountLines("Unknown RenderingCommandBuffer command: 99 (previous command: 15) in broken"), 1);

    // A good stream runs every command; the plug-in callback gets its event.
    BufferHolder good;
    // The event counter is still 0 from the broken buffer, so the 1 expected below comes from this
    // command alone.
    good->IssuePluginEvent(&CountPluginEvent, 7);
    good->ClearRenderTarget(5, ColorRGBAf(), 1.0f, 0);
    good->Execute(context, nullptr);
    EXPECT_EQ(s_PluginEvents, 1);
    EXPECT_EQ(s_LastPluginEvent, 7);
    // Exactly one clear reaches the device, and its flags are the 5 that was recorded.
    EXPECT_EQ(device.clears, std::vector<uint32_t>{5});
}

// Runs a buffer without a camera whose targets partly cannot be resolved. Each failure has to be
// logged with the buffer's name and the command, once over both executions, and must not keep the
// later commands from running.
TEST(RenderingCommandBuffer, BuiltinTypesWithoutACameraAndMissingTemporaries)
{
    logcapture::Lines().clear();
    CommandTestDevice device;
    DestroyLogOnceSet();
    CreateLogOnceSet();
    BufferHolder b;
    b->SetName("targets");
    // A type other than 0 names a built-in target, with -1 in place of a name index. Types 1 and 2
    // are expected to resolve without a camera, 3 and 9 are not.
    for (int type : {1, 2, 3, 9})
        b->SetRenderTarget(RenderTargetIdentifier::FromName(type, -1), 0, -1);
    // Type 0 means that the second argument is the name index of a temporary texture. No
    // GetTemporaryRT with index 12345 is recorded in this buffer.
    b->SetRenderTarget(RenderTargetIdentifier::FromName(0, 12345), 0, -1);
    ShaderLab::ShaderPassContext context = GlobalContext();
    b->Execute(context, nullptr);
    b->Execute(context, nullptr);
    for (int type : {3, 9})
        EXPECT_EQ(CountLines("CommandBuffer: built-in render texture type " + std::to_string(type) +
                             " not found while executing targets (SetRenderTarget)"),
                  1)
            << type;
    // For types 1 and 2 the absence of a message is the result. The total of 3 lines checked
    // further down is made up of one for type 3, one for type 9 and one for the missing temporary.
    for (int type : {1, 2})
        EXPECT_FALSE(logcapture::Has("built-in render texture type " + std::to_string(type) + " not found"));
    // A name no GetTemporaryRT of the buffer obtained.
    EXPECT_EQ(CountLines("not found while executing targets (SetRenderTarget)"), 3);
    EXPECT_EQ(CountLines("CommandBuffer: temporary render texture "), 1);
}

// Puts three different matrices on the device, runs a buffer that contains a blit, and expects the
// same three afterwards.
TEST(RenderingCommandBuffer, ExecutionSetsGlobalsAndRestoresTheMatrices)
{
    CommandTestDevice device;
    Matrix4x4f world, view, projection;
    // Each matrix has its mark in a different element: x translation 1, y translation 2 and scale
    // 3. A matrix that is not restored, or is restored into the wrong slot, fails one of the
    // checks at the end.
    world.SetTranslate(Vector3f(1, 0, 0));
    view.SetTranslate(Vector3f(0, 2, 0));
    projection.SetScale(Vector3f(3, 3, 3));
    device.world = world;
    device.view = view;
    device.projection = projection;
    // The shader and material classes have to be registered before objects of them can be
    // produced.
    pipetest::EnsureShaderAndMaterialClasses();
    pipetest::Held<Shader> shader = pipetest::ProduceHeld<Shader>();
    // The blit needs a material with a pass that can be bound, so parsing has to succeed before
    // the rest makes sense; hence the assertion that ends the test. The sub-programs are written
    // for the null renderer, the one the test device is created with.
    ASSERT_TRUE(shader->ReplaceSource("Shader \"Test/Blit\" { SubShader { Pass { Program \"vp\" { SubProgram "
                                      "\"null \" { \"v\" } } Program \"fp\" "
                                      "{ SubProgram \"null \" { \"f\" } } } } }"));
    pipetest::Held<Zelva::Material> material = pipetest::ProduceHeld<Zelva::Material>();
    material->SetShader(shader.get());

    // This test owns the sheet and gives it back with Release at the end. The context holds just a
    // pointer to it, so the context must not be used for execution after that.
    ShaderLab::PropertySheet* sheet = new ShaderLab::PropertySheet();
    ShaderLab::ShaderPassContext context;
    context.properties = sheet;
    BufferHolder b;
    // Commands refer to a property by the index of its name. The float and the vector below are
    // recorded under the same index.
    const int value = ShaderLab::FastPropertyName("_CommandValue").index;
    b->SetGlobalFloat(value, 2.5f);
    b->SetGlobalVector(value + 0, Vector4f(1, 2, 3, 4));
    // Source and destination are types 1 and 2, which resolve without a camera, so the blit gets
    // as far as binding pass 0 of the material.
    b->Blit(RenderTargetIdentifier::FromName(1, -1), RenderTargetIdentifier::FromName(2, -1), material.get(),
            0);
    b->Execute(context, nullptr);
    EXPECT_EQ(device.world.Get(0, 3), 1.0f);
    EXPECT_EQ(device.view.Get(1, 3), 2.0f);
    EXPECT_EQ(device.projection.Get(0, 0), 3.0f);
    EXPECT_FALSE(device.boundPrograms.empty()); // the blit's pass was bound
    sheet->Release();
}

// Follows the reference count of one buffer through adding, running and removing, because each
// entry in an event's list holds a reference of its own.
TEST(RenderEventsContext, BuffersAddedTwiceRunTwiceAndRemoveTakesEveryEntry)
{
    logcapture::Lines().clear();
    CommandTestDevice device;
    RenderEventsContext events(kCameraEventCount);
    BufferHolder b;
    b->IssuePluginEvent(&CountPluginEvent, 4);
    EXPECT_TRUE(events.AddCommandBuffer(kCameraEventAfterSkybox, b.buffer));
    EXPECT_TRUE(events.AddCommandBuffer(kCameraEventAfterSkybox, b.buffer));
    // One reference belongs to the holder and one to each of the two entries, 1 + 2 = 3.
    EXPECT_EQ(b->GetRefCount(), 3);
    EXPECT_EQ(events.GetCommandBufferCount(), 2);
    s_PluginEvents = 0;
    ShaderLab::ShaderPassContext context = GlobalContext();
    // The list is not reduced to distinct buffers: two entries of the same buffer give two plug-in
    // events.
    events.ExecuteCommandBuffers(kCameraEventAfterSkybox, context, nullptr);
    EXPECT_EQ(s_PluginEvents, 2);
    // No buffer was added to this event, so the counter stays at 2.
    events.ExecuteCommandBuffers(kCameraEventBeforeSkybox, context, nullptr);
    EXPECT_EQ(s_PluginEvents, 2);
    // A single call drops both entries together with their references, which leaves the holder's
    // one.
    events.RemoveCommandBuffer(kCameraEventAfterSkybox, b.buffer);
    EXPECT_EQ(events.GetCommandBufferCount(), 0);
    EXPECT_EQ(b->GetRefCount(), 1);

    // Bad events and null buffers: an error, nothing changed.
    for (int event : {-1, 23, 100})
        EXPECT_FALSE(events.AddCommandBuffer(event, b.buffer)) << event;
    EXPECT_FALSE(events.AddCommandBuffer(0, nullptr));
    EXPECT_TRUE(logcapture::Has("Invalid render event 23 for a command buffer (the events are 0 to 22)"));
    EXPECT_TRUE(logcapture::Has("A null command buffer cannot be added"));
    // Refused calls must not take a reference, otherwise the buffer would never be freed.
    EXPECT_EQ(b->GetRefCount(), 1);
    // Starts at -1 so that the 0 below proves that the call wrote the count even for an invalid
    // event.
    int count = -1;
    EXPECT_EQ(events.GetCommandBuffers(40, count), nullptr);
    EXPECT_EQ(count, 0);

    // The valid range comes from the count given to the constructor. Events run from 0 to count -
    // 1, so the count itself is the first value refused.
    RenderEventsContext light(kLightEventCount);
    EXPECT_FALSE(light.AddCommandBuffer(kLightEventCount, b.buffer));
    EXPECT_TRUE(light.AddCommandBuffer(kLightEventAfterScreenspaceMask, b.buffer));
    // Clearing the lists has to give back the reference taken by the entry just added.
    light.RemoveAllCommandBuffers();
    EXPECT_EQ(b->GetRefCount(), 1);
}
