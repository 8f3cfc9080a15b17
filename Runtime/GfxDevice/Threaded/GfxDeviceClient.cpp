/*
 * Carries out graphics calls on the calling thread either by calling the real device at once or by
 * writing them as commands to a stream. A threaded client writes to a live stream that the worker
 * reads; a recording redirects the writes to a growable stream, which EndRecording turns into a
 * display list and replays. Buffers, surfaces and states handed to callers are mirrors whose
 * addresses travel in the records and which hold the real object. A command is its id followed by
 * fields in a fixed order, and the end of its scope publishes or waits as the command table says.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/GfxDevice/MaterialPropertyRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <new>
#include <vector>

namespace
{
// Passed to WriteStreamingData so that a chunked payload keeps the 4-byte boundaries of the other
// items in the stream.
const std::uint32_t kChunkAlignment = 4;
// The program type of a combined legacy GLSL program (vertex and fragment in one).
const int kCombinedProgramType = 6;

// Builds a stream with placement new in a 64-byte aligned block from the labelled allocator. A
// failed allocation gives null and runs no constructor. Because the object does not come from an
// ordinary new, it has to be released through DeleteStream.
ThreadedStreamBuffer* NewStream()
{
    void* memory = malloc_internal(sizeof(ThreadedStreamBuffer), 64, kMemGfxThread, 0, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) ThreadedStreamBuffer() : nullptr;
}
void DeleteStream(ThreadedStreamBuffer* stream)
{
    // A client that is not threaded has no live stream, so the destructor passes null here for
    // context 0.
    if (stream == nullptr)
        return;
    // Placement new has no matching delete: the destructor is run by hand, and then the raw block
    // goes back under the label it was allocated with.
    stream->~ThreadedStreamBuffer();
    free_alloc_internal(stream, kMemGfxThread);
}
} // namespace

// Direct calls when the command does not travel: the real device (if any) gets the call.
#define CLIENT_DIRECT(command, call)                                                                         \
    if (!Serializes(command))                                                                                \
    {                                                                                                        \
        if (m_RealDevice != nullptr)                                                                         \
            m_RealDevice->call;                                                                              \
        return;                                                                                              \
    }

// Writes one command: the id now, the publish/wait rules when the scope ends.
class GfxDeviceClient::CommandScope
{
public:
    // Writes the command id at once, so the fields must follow before the scope ends, and no other
    // command may be started on the same stream in between. While a recording is open on a
    // threaded client, a command that waits is moved to the live stream, because the recording
    // stream has no reader that could answer. CaptureScreenshot during a recording takes this path
    // and does not become part of the display list.
    CommandScope(GfxDeviceClient& client, std::uint32_t command) : m_Client(client), m_Command(command)
    {
        // A command the caller waits for is executed now even while a recording is open.
        if (client.m_RecordingDepth > 0 && client.m_Threaded && (GetGfxCommandFlags(command) & kGfxCmdWait))
        {
            // Kept for the destructor; a non-null value is the sign that the stream was switched.
            // The switch has to come before BeginCommand, which writes to the current stream.
            m_Recording = client.m_CurrentStream;
            client.m_CurrentStream = client.m_Contexts[0].stream;
        }
        // BeginCommand still sees the open recording. A waiting command that is also refused in
        // recordings, such as CreateSparseTexture, therefore goes out on the live stream and marks
        // the recording unrecordable as well.
        client.BeginCommand(command);
    }
    ~CommandScope()
    {
        // The rules are applied before the recording stream comes back, because EndCommand
        // publishes and waits on the current stream. With the order reversed the live command
        // would stay unpublished and WaitForWorker would return without waiting.
        m_Client.EndCommand(m_Command);
        if (m_Recording != nullptr)
            m_Client.m_CurrentStream = m_Recording;
    }

private:
    GfxDeviceClient& m_Client;
    std::uint32_t m_Command;
    ThreadedStreamBuffer* m_Recording = nullptr;
};

// Sets up the client side: streams, identity matrices, the worker object and two mirrors for the
// back buffer. CreateRealDevice has to follow before direct calls reach a device. With
// kGfxCreateNoRealDevice there is neither worker nor real device, and CLIENT_DIRECT calls then do
// nothing beyond updating the client's own copies. The base class starts out as OpenGL until the
// real renderer is known.
GfxDeviceClient::GfxDeviceClient(std::uint32_t flags) : GfxDevice(kGfxRendererOpenGL)
{
    m_Threaded = (flags & kGfxCreateThreaded) != 0;
    // Starts equal to the threading mode. BeginRecording turns it on for an unthreaded client too,
    // and EndRecording puts it back.
    m_Serialize = m_Threaded;
    if (m_Threaded)
    {
        // Context 0 owns the live stream, which is created for a threaded client only. Otherwise
        // the stream stays null, and so does the current stream outside recordings; code that
        // writes must first know that its command is serialized.
        m_Contexts[0].stream = NewStream();
        m_Contexts[0].stream->Create(ThreadedStreamBuffer::kModeThreaded, kLiveStreamSize);
    }
    // Context 1 is for recording and is needed with or without a worker thread. Its stream grows
    // on demand, so a recording is not limited by the size of the live stream.
    m_Contexts[1].stream = NewStream();
    m_Contexts[1].stream->Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_WorldView.SetIdentity();
    // One bit per matrix: 1 for world, 2 for view, 4 for projection. Seven marks all three as
    // changed.
    m_DirtyMask = 7;
    m_Viewport = RectT<int>(0, 0, 0, 0);
    m_ScissorRect = RectT<int>(0, 0, 0, 0);
    // The worker receives the live stream's address, so that stream has to exist by now and has to
    // outlive the worker. An unthreaded client gets a worker object too, because CreateRealDevice
    // obtains the real device through it.
    if ((flags & kGfxCreateNoRealDevice) == 0)
        m_Worker = new (kMemGfxThread, false, alignof(GfxDeviceWorker), __FILE__, __LINE__)
            GfxDeviceWorker(4, m_Contexts[0].stream);
    // The back buffer is represented by mirrors like other surfaces, so handles to it can be given
    // out before a real device exists. CreateRealDevice attaches the real surfaces later.
    m_ClientBackBufferColor = static_cast<ClientDeviceRenderSurface*>(NewClientSurface(true).object);
    m_ClientBackBufferDepth = static_cast<ClientDeviceRenderSurface*>(NewClientSurface(false).object);
    // The mark exempts the back buffer from the size comparison in SetRenderTargets. No size is
    // set for it here; the target size getters ask the real surface when the mirror's size is 0.
    m_ClientBackBufferColor->backBuffer = 1;
    m_ClientBackBufferDepth->backBuffer = 1;
    // The base device's back-buffer accessors answer the client's surfaces.
    m_BackBufferColor = m_ClientBackBufferColor;
    m_BackBufferDepth = m_ClientBackBufferDepth;
    // The back buffer is the active target until the first SetRenderTargets.
    m_ActiveColor[0] = m_ClientBackBufferColor;
    m_ActiveDepth = m_ClientBackBufferDepth;
    m_ActiveColorCount = 1;
}

// Has the worker create the real device and links the client to it: renderer type, buffered frame
// number and real back-buffer surfaces. The result is false without a worker or when creation
// fails, and CreateGfxDeviceClient then deletes the client. That function calls this right after
// construction, before the device is handed out.
bool GfxDeviceClient::CreateRealDevice(int renderer, std::uint32_t flags)
{
    if (m_Worker == nullptr)
        return false;
    // A threaded client starts the worker's thread unless the flags ask for a real device without
    // one.
    const bool startThread = m_Threaded && (flags & kGfxCreateRealNoWorker) == 0;
    m_RealDevice = m_Worker->CreateRealDevice(renderer, startThread, (flags & kGfxCreateD3D9Reference) != 0);
    if (m_RealDevice == nullptr)
        return false;
    // Replaces the OpenGL default from the constructor. The projection conversion and the handling
    // of a lost device both choose by this value.
    m_Renderer = m_RealDevice->GetRenderer();
    m_CurrentBufferedFrame = m_RealDevice->GetCurrentBufferedFrame();
    m_ClientBackBufferColor->realSurface = m_RealDevice->GetBackBufferColorSurface();
    m_ClientBackBufferDepth->realSurface = m_RealDevice->GetBackBufferDepthSurface();
    // The attach call runs on this thread, so the context is taken over from the worker for its
    // duration and handed back straight after. For an unthreaded client both brackets do nothing.
    AcquireContext();
    m_RealDevice->OnThreadedClientAttached(0);
    ReleaseContext();
    return true;
}

// Tears down in order of dependency: buffers owned by the base class, the worker's thread,
// mirrors, the worker itself, cached states, references to display lists and finally the streams.
// Deleting a stream or a surface mirror earlier would leave a running worker with pointers to
// freed memory.
GfxDeviceClient::~GfxDeviceClient()
{
    // The base objects that own device buffers go first, while the worker still runs.
    OnDelete();
    ReleaseDynamicVBO();
    // Quit is sent when a worker thread is there to read it. The live stream is selected by hand
    // in case a recording is still open. The scope ends with this block, which publishes the
    // command and waits for the worker, so the deletions below start after Quit has been executed.
    if (m_Threaded && m_RealDevice != nullptr && m_Worker != nullptr && m_Worker->IsThreaded())
    {
        m_CurrentStream = m_Contexts[0].stream;
        CommandScope command(*this, kGfxCmd_Quit);
    }
    // The base class points at the two surfaces deleted next, so its pointers are cleared first
    // and cannot lead to freed memory.
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    for (ClientDeviceRenderSurface* surface : {m_ClientBackBufferColor, m_ClientBackBufferDepth})
        delete_internal(surface, kMemGfxThread);
    // Declarations are allocated under kMemGfxThread, the state mirrors further down under
    // kMemGfxDevice. Each group has to be freed under the label it was created with.
    for (auto& entry : m_VertexDeclarations)
        delete_internal(entry.second, kMemGfxThread);
    if (m_Worker != nullptr)
        delete_internal(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    // The real device was obtained from the worker and is not deleted here; the pointer is just
    // dropped.
    m_RealDevice = nullptr;
    for (auto& entry : m_BlendStates)
        delete_internal(entry.second, kMemGfxDevice);
    for (auto& entry : m_DepthStates)
        delete_internal(entry.second, kMemGfxDevice);
    for (auto& entry : m_StencilStates)
        delete_internal(entry.second, kMemGfxDevice);
    for (auto& entry : m_RasterStates)
        delete_internal(entry.second, kMemGfxDevice);
    for (RecordingContext& context : m_Contexts)
    {
        // A recording that was not ended may still hold references to lists it called.
        // EndRecording would have handed them to the new list; here they are given up.
        for (GfxDisplayList* called : context.calledLists)
            called->Release();
        context.calledLists.clear();
    }
    // The streams go last, since the worker held the live stream's address until it was deleted.
    DeleteStream(m_Contexts[0].stream);
    DeleteStream(m_Contexts[1].stream);
}

// ---------------------------------------------------------------------------------------
// Stream writing

void GfxDeviceClient::BeginCommand(std::uint32_t command)
{
    // A refused command is still written, so the replay in EndRecording carries it out once. The
    // mark then makes EndRecording drop the list instead of handing out one that would repeat, for
    // example, a texture upload on each call.
    if (m_RecordingDepth > 0 && (GetGfxCommandFlags(command) & kGfxCmdRefusedInRecording))
        m_CurrentContext->unrecordable = true;
    // The id leads the record: the reader needs it to know which fields follow and how long they
    // are.
    GfxStreamWrite<std::uint32_t>(*m_CurrentStream, command);
}

// Applies the table's rules after the last field. A command that publishes or waits is submitted
// now. Others stay in the stream until a later submit, which saves a signal for small state
// changes such as SetViewport. The size check applies to the live stream alone, since a recording
// stream grows and has no reader.
void GfxDeviceClient::EndCommand(std::uint32_t command)
{
    const std::uint32_t flags = GetGfxCommandFlags(command);
    if (flags & (kGfxCmdPublish | kGfxCmdWait))
        SubmitCommands();
    else if (m_CurrentStream == m_Contexts[0].stream &&
             m_CurrentStream->GetWriterPosition() - m_CurrentStream->GetPublishedWritePosition() >
                 kLiveStreamSize / 4)
    {
        // A long run of unpublished commands is published before it could fill the ring:
        // a reservation that waits for room does not publish what was written before it.
        SubmitCommands();
    }
    // The wait follows the submit: the worker cannot finish a command that has not been published
    // to it.
    if (flags & kGfxCmdWait)
        WaitForWorker();
}

void GfxDeviceClient::SubmitCommands()
{
    m_CurrentStream->SendWriteSignal();
}

// Returns at once while a recording stream is current, without a worker, or when the worker runs
// no thread. In the remaining case the calling thread blocks until the worker reports the waiting
// command as done.
void GfxDeviceClient::WaitForWorker()
{
    // Only the live stream has a reader to wait for.
    if (m_Worker != nullptr && m_CurrentStream == m_Contexts[0].stream && m_Worker->IsThreaded())
        m_Worker->WaitForDone();
}

// A value takes a multiple of 4 bytes, so a uint8_t uses 4, the last three being zeros. The reader
// has to name the same type to stay in step, which is why integers are mostly written with an
// explicit width.
template <typename T> void GfxDeviceClient::Write(const T& value)
{
    GfxStreamWrite(*m_CurrentStream, value);
}

// Only the address is stored, not the object behind it, so the object has to stay alive until the
// command has been executed.
void GfxDeviceClient::WriteAddress(const void* address)
{
    GfxStreamWriteAddress(*m_CurrentStream, address);
}

// Adds a payload to the command being written in one of three forms: its address alone, a series
// of chunks, or one copied block. The size, or a count that gives it, is already in the record,
// and the reader has to arrive at the same choice to find the next command. With a buffer of 1000
// bytes, 501 bytes go in chunks and 500 as one block. While recording, a payload that is not
// passed by reference is copied as one block whatever its size.
void GfxDeviceClient::WriteBufferData(const void* data, std::uint32_t size, bool byReference)
{
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    if (byReference)
    {
        // The caller's memory has to stay allocated and unchanged until the worker has read it.
        // The size is not part of what is written here.
        GfxStreamWriteAddress(stream, data);
        stream.SendWriteSignal();
        return;
    }
    if (size > stream.GetBufferSize() / 2 && m_RecordingDepth == 0)
    {
        stream.WriteStreamingData(data, size, kChunkAlignment, kPayloadChunkSize);
        return;
    }
    // Publishes the fields before room for the payload is reserved. The reservation may have to
    // wait until the worker frees space, and it does not publish earlier writes itself, so the
    // worker could be left with nothing to consume.
    stream.SendWriteSignal();
    GfxStreamWriteBytes(stream, data, size);
    // The payload is published as well, without relying on the flags of the command it belongs to.
    stream.SendWriteSignal();
}

// Keeps one mirror per distinct description, so asking again for an equal description returns the
// same pointer. The added flag tells the caller that the real state still has to be created; on a
// hit no command is needed. Mirrors made here live until the client's destructor.
template <typename State, typename Description>
State* GfxDeviceClient::FindOrAddState(std::map<Description, State*, DescriptionLess<Description>>& map,
                                       const Description& description, bool& added)
{
    auto found = map.find(description);
    if (found != map.end())
    {
        added = false;
        return found->second;
    }
    State* state = new (kMemGfxDevice, false, alignof(State), __FILE__, __LINE__) State();
    // Stored before the mirror's address travels, because the create command carries no
    // description of its own.
    state->sourceState = description;
    map.emplace(description, state);
    added = true;
    return state;
}

// Makes a surface mirror that has no real surface yet. The memory label matters to whoever deletes
// it: the direct paths and the destructor free these objects under kMemGfxThread.
RenderSurfaceHandle GfxDeviceClient::NewClientSurface(bool color)
{
    ClientDeviceRenderSurface* surface = new (kMemGfxThread, false, alignof(ClientDeviceRenderSurface),
                                              __FILE__, __LINE__) ClientDeviceRenderSurface();
    surface->colorSurface = color ? 1 : 0;
    return RenderSurfaceHandle(surface);
}

// ---------------------------------------------------------------------------------------
// State

void GfxDeviceClient::InvalidateState()
{
    // The client's copies are reset before the mode is decided, so they change in direct and
    // serialized mode alike. Setters below follow the same order: CLIENT_DIRECT returns from the
    // whole method when the command does not travel, and the code after it runs for a serialized
    // command only.
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_WorldView.SetIdentity();
    m_DirtyMask = 7;
    m_UserBackfaceMode = false;
    m_ForcedCullMode = -1;
    CLIENT_DIRECT(kGfxCmd_InvalidateState, InvalidateState());
    CommandScope command(*this, kGfxCmd_InvalidateState);
}

void GfxDeviceClient::SetMaxBufferedFrames(int count)
{
    m_MaxBufferedFrames = count;
    CLIENT_DIRECT(kGfxCmd_SetMaxBufferedFrames, SetMaxBufferedFrames(count));
    CommandScope command(*this, kGfxCmd_SetMaxBufferedFrames);
    Write<std::int32_t>(count);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    CLIENT_DIRECT(kGfxCmd_Clear, Clear(clearFlags, color, depth, stencil));
    // The request is copied by value, so the caller's colour may go away at once. With four floats
    // for the colour, the record is 4 + 16 + 4 + 4 = 28 bytes behind the id.
    CommandScope command(*this, kGfxCmd_Clear);
    Write<std::uint32_t>(clearFlags);
    Write(color);
    Write(depth);
    Write<std::int32_t>(stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // A repeated value ends here and costs neither a device call nor a command.
    if (enable == m_InvertProjectionMatrix)
        return;
    // The base class keeps the flag, and SetProjectionMatrix reads it when it computes the device
    // projection.
    GfxDevice::SetInvertProjectionMatrix(enable);
    CLIENT_DIRECT(kGfxCmd_SetInvertProjectionMatrix, SetInvertProjectionMatrix(enable));
    CommandScope command(*this, kGfxCmd_SetInvertProjectionMatrix);
    // Booleans travel as an explicit 0 or 1 and not as a bool, so the width in the stream does not
    // depend on the type's size.
    Write<std::uint32_t>(enable ? 1 : 0);
}

void GfxDeviceClient::RenderTargetBarrier()
{
    CLIENT_DIRECT(kGfxCmd_RenderTargetBarrier, RenderTargetBarrier());
    CommandScope command(*this, kGfxCmd_RenderTargetBarrier);
}

#define CLIENT_CREATE_STATE(Kind, map)                                                                       \
    Device##Kind##State* GfxDeviceClient::Create##Kind##State(const Gfx##Kind##State& state)                 \
    {                                                                                                        \
        bool added = false;                                                                                  \
        ClientDevice##Kind##State* mirror = FindOrAddState(map, state, added);                               \
        if (added)                                                                                           \
        {                                                                                                    \
            if (Serializes(kGfxCmd_Create##Kind##State))                                                     \
            {                                                                                                \
                CommandScope command(*this, kGfxCmd_Create##Kind##State);                                    \
                WriteAddress(mirror);                                                                        \
            }                                                                                                \
            else if (m_RealDevice != nullptr)                                                                \
                mirror->realState = m_RealDevice->Create##Kind##State(state);                                \
        }                                                                                                    \
        return mirror;                                                                                       \
    }
// The four lines below generate CreateBlendState, CreateDepthState, CreateStencilState and
// CreateRasterState. The first request for a description creates the real state directly or sends
// the mirror's address; a repeated request just returns the mirror. On the serialized path the
// real state is not filled in here, so this thread must not count on it after the call returns.
CLIENT_CREATE_STATE(Blend, m_BlendStates)
CLIENT_CREATE_STATE(Depth, m_DepthStates)
CLIENT_CREATE_STATE(Stencil, m_StencilStates)
CLIENT_CREATE_STATE(Raster, m_RasterStates)
#undef CLIENT_CREATE_STATE

// A mirror from the client's maps, or a state object the caller got from the real device.
#define CLIENT_REAL_STATE(Kind, state)                                                                       \
    ((state) != nullptr ? static_cast<const ClientDevice##Kind##State*>(state)->realState : nullptr)

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    // In direct mode the mirror is unwrapped to its real state, and null stays null. In serialized
    // mode the mirror's address is written as it is, because the real state may not exist yet when
    // this command is recorded; it is looked up when the command is executed.
    CLIENT_DIRECT(kGfxCmd_SetBlendState, SetBlendState(CLIENT_REAL_STATE(Blend, state)));
    CommandScope command(*this, kGfxCmd_SetBlendState);
    WriteAddress(state);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    CLIENT_DIRECT(kGfxCmd_SetRasterState, SetRasterState(CLIENT_REAL_STATE(Raster, state)));
    CommandScope command(*this, kGfxCmd_SetRasterState);
    WriteAddress(state);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    CLIENT_DIRECT(kGfxCmd_SetDepthState, SetDepthState(CLIENT_REAL_STATE(Depth, state)));
    CommandScope command(*this, kGfxCmd_SetDepthState);
    WriteAddress(state);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value travels beside the state address. It is not part of the cached
    // description, so changing it needs no new state object.
    CLIENT_DIRECT(kGfxCmd_SetStencilState, SetStencilState(CLIENT_REAL_STATE(Stencil, state), stencilRef));
    CommandScope command(*this, kGfxCmd_SetStencilState);
    WriteAddress(state);
    Write<std::int32_t>(stencilRef);
}
#undef CLIENT_REAL_STATE

void GfxDeviceClient::SetStencilRefOnly(int stencilRef)
{
    // No command is written. The value is kept in the current context, and if a recording is open
    // EndRecording passes it to the display list it builds.
    m_UserStencilRef = stencilRef;
    m_CurrentContext->stencilRefOnly = stencilRef;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWriteClient = enable;
    m_SRGBWrite = enable;
    CLIENT_DIRECT(kGfxCmd_SetSRGBWrite, SetSRGBWrite(enable));
    CommandScope command(*this, kGfxCmd_SetSRGBWrite);
    Write<std::uint32_t>(enable ? 1 : 0);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    CLIENT_DIRECT(kGfxCmd_SetUserBackfaceMode, SetUserBackfaceMode(enable));
    CommandScope command(*this, kGfxCmd_SetUserBackfaceMode);
    Write<std::uint32_t>(enable ? 1 : 0);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForcedCullMode = cullMode;
    CLIENT_DIRECT(kGfxCmd_SetForceCullMode, SetForceCullMode(cullMode));
    CommandScope command(*this, kGfxCmd_SetForceCullMode);
    Write<std::int32_t>(cullMode);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    CLIENT_DIRECT(kGfxCmd_SetWireframe, SetWireframe(wire));
    CommandScope command(*this, kGfxCmd_SetWireframe);
    Write<std::uint32_t>(wire ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Matrices

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    // Marks the world part of the cached world-view product as out of date; GetWorldViewMatrix
    // recomputes the product when it is next asked.
    m_DirtyMask |= 1;
    CLIENT_DIRECT(kGfxCmd_SetWorldMatrix, SetWorldMatrix(matrix));
    CommandScope command(*this, kGfxCmd_SetWorldMatrix);
    Write(matrix);
}

// Stores the view, refreshes the two built-in shader parameters that depend on it and resets the
// world matrix. Callers therefore set the view first and the world matrix after it.
void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    values.SetMatrixParam(kShaderMatView, matrix);
    Matrix4x4f viewProjection;
    // The product is projection times view and uses the projection as the caller gave it, not the
    // device version. It reflects the projection stored at this moment, so a projection meant for
    // this view has to be set before it.
    MultiplyMatrices4x4(&m_Projection, &m_View, &viewProjection);
    values.SetMatrixParam(kShaderMatViewProj, viewProjection);
    // A new view drops the old object transform. Bits 1 and 2 are then set together, because both
    // factors of the world-view product have changed.
    m_World.SetIdentity();
    m_DirtyMask |= 3;
    CLIENT_DIRECT(kGfxCmd_SetViewMatrix, SetViewMatrix(matrix));
    CommandScope command(*this, kGfxCmd_SetViewMatrix);
    Write(matrix);
}

// Keeps two versions: the caller's matrix, and a copy converted to the conventions of the device.
// The command and the direct call both carry the caller's matrix, so the receiving device does its
// own conversion and the change is not applied twice.
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_DeviceProjection = matrix;
    m_DirtyMask |= 4;
    // The real device knows its own clip-space rules, so it does the conversion when there is one.
    // Without it the base implementation serves.
    const GfxDevice& computer =
        m_RealDevice != nullptr ? *m_RealDevice : static_cast<const GfxDevice&>(*this);
    // The four OpenGL renderers ask for OpenGL texture coordinates; other renderers get false
    // here.
    const bool openGLTextureCoords =
        m_Renderer == kGfxRendererOpenGL || m_Renderer == kGfxRendererOpenGLES20 ||
        m_Renderer == kGfxRendererOpenGLES3x || m_Renderer == kGfxRendererOpenGLCore;
    // Works in place on the copy made above. The caller's matrix in m_Projection stays
    // unconverted, which SetViewMatrix relies on for the view-projection parameter.
    computer.CalculateDeviceProjectionMatrix(m_DeviceProjection, openGLTextureCoords,
                                             m_InvertProjectionMatrix);
    CLIENT_DIRECT(kGfxCmd_SetProjectionMatrix, SetProjectionMatrix(matrix));
    CommandScope command(*this, kGfxCmd_SetProjectionMatrix);
    Write(matrix);
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    // Mask 3 covers the world and view bits. From a mask of 7 the product, view times world, is
    // computed once and the mask drops to 4: the projection bit stays, as this product does not
    // depend on it. A second call then returns the cached matrix.
    if (m_DirtyMask & 3)
    {
        MultiplyMatrices4x4(&m_View, &m_World, &m_WorldView);
        m_DirtyMask &= ~3u;
    }
    return m_WorldView;
}

void GfxDeviceClient::SetLODFade(float fade)
{
    // The base class keeps its own copy of the value in addition to the one that reaches the
    // device.
    GfxDevice::SetLODFade(fade);
    CLIENT_DIRECT(kGfxCmd_SetLODFade, SetLODFade(fade));
    CommandScope command(*this, kGfxCmd_SetLODFade);
    Write(fade);
}

void GfxDeviceClient::SetOddNegativeScale(bool negative)
{
    CLIENT_DIRECT(kGfxCmd_SetOddNegativeScale, SetOddNegativeScale(negative));
    CommandScope command(*this, kGfxCmd_SetOddNegativeScale);
    Write<std::uint32_t>(negative ? 1 : 0);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    CLIENT_DIRECT(kGfxCmd_SetViewport, SetViewport(rect));
    CommandScope command(*this, kGfxCmd_SetViewport);
    Write(rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    // The rectangle and the enabled state are kept on the client. DisableScissor clears the state
    // and leaves the rectangle as it was.
    m_ScissorRect = rect;
    m_ScissorEnabled = 1;
    CLIENT_DIRECT(kGfxCmd_SetScissorRect, SetScissorRect(rect));
    CommandScope command(*this, kGfxCmd_SetScissorRect);
    Write(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    CLIENT_DIRECT(kGfxCmd_DisableScissor, DisableScissor());
    CommandScope command(*this, kGfxCmd_DisableScissor);
}

// ---------------------------------------------------------------------------------------
// Textures and programs

void GfxDeviceClient::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    // The parameter array is copied into the command, so the caller may reuse it as soon as the
    // method returns. The count goes ahead of the array and tells the reader how many entries
    // follow; with a count of 0 no bytes are added.
    CLIENT_DIRECT(kGfxCmd_SetTextures, SetTextures(stage, count, textures));
    CommandScope command(*this, kGfxCmd_SetTextures);
    Write<std::uint32_t>(stage);
    Write<std::int32_t>(count);
    GfxStreamWriteBytes(*m_CurrentStream, textures, sizeof(GfxTextureParam) * std::max(count, 0));
}

void GfxDeviceClient::SetMaterialProperties(const MaterialPropertyRecords& block)
{
    CLIENT_DIRECT(kGfxCmd_SetMaterialProperties, SetMaterialProperties(block));
    // The record's counts keep 28 and 30 bits; the records and floats written are exactly
    // those counted, so the reader never loses its place.
    static_assert(sizeof(MaterialPropertyRecord) == 16, "property records travel as 16 bytes");
    // Both counts are masked first and the masked values are then used for the header and for the
    // payload sizes alike, so they cannot disagree.
    const std::uint32_t propertyCount = std::uint32_t(block.GetPropertyCount()) & 0x0FFFFFFFu;
    const std::uint32_t floatCount =
        std::uint32_t(block.GetBufferEnd() - block.GetBufferBegin()) & 0x3FFFFFFFu;
    CommandScope command(*this, kGfxCmd_SetMaterialProperties);
    // Layout: two counts, the 16-byte property records, then the float buffer. Three properties
    // with 20 floats take 4 + 4 + 48 + 80 = 136 bytes behind the id.
    Write<std::uint32_t>(propertyCount);
    Write<std::uint32_t>(floatCount);
    GfxStreamWriteBytes(*m_CurrentStream, block.GetPropertiesBegin(),
                        propertyCount * std::uint32_t(sizeof(MaterialPropertyRecord)));
    GfxStreamWriteBytes(*m_CurrentStream, block.GetBufferBegin(), floatCount * std::uint32_t(sizeof(float)));
}

void GfxDeviceClient::SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode,
                                       int wrapMode, int anisoLevel, float mipBias, bool hasMipMap,
                                       TextureColorSpace colorSpace)
{
    CLIENT_DIRECT(kGfxCmd_SetTextureParams, SetTextureParams(texture, dimension, filterMode, wrapMode,
                                                             anisoLevel, mipBias, hasMipMap, colorSpace));
    CommandScope command(*this, kGfxCmd_SetTextureParams);
    // Eight items of 4 bytes follow the id, the one-byte mip flag included because it is padded:
    // 32 bytes in all. The explicit int32_t fixes the width of the enum arguments.
    Write<std::int32_t>(texture);
    Write<std::int32_t>(dimension);
    Write<std::int32_t>(filterMode);
    Write<std::int32_t>(wrapMode);
    Write<std::int32_t>(anisoLevel);
    Write(mipBias);
    Write<std::uint8_t>(hasMipMap ? 1 : 0);
    Write<std::int32_t>(colorSpace);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    // A program is created by a direct call whenever the client is not threaded, even while a
    // recording is open. The caller needs the result at once, and a recorded command could not
    // give one.
    if (!m_Threaded)
        return m_RealDevice != nullptr ? m_RealDevice->CreateGpuProgram(source, output) : nullptr;
    // Always on the live stream: a program may be created while a pass is being recorded.
    ThreadedStreamBuffer* recording = m_CurrentStream;
    // Set by hand and put back below, so the command lands on the live stream whatever is being
    // recorded.
    m_CurrentStream = m_Contexts[0].stream;
    GpuProgram* result = nullptr;
    {
        // The inner block matters. Its end publishes the command and waits for the worker, so the
        // addresses of the source text, the output and the local result are still valid when the
        // worker uses them, and the result has been filled in before it is returned.
        CommandScope command(*this, kGfxCmd_CreateGpuProgram);
        WriteAddress(source.c_str());
        WriteAddress(&output);
        WriteAddress(&result);
    }
    m_CurrentStream = recording;
    return result;
}

// Binds one program per stage together with its parameter values. The record holds the program
// addresses, the parameter addresses and the value sizes for all stages, followed by one value
// block for each stage whose size is not zero. The values are computed on this thread, directly in
// the stream, so later changes to the built-in parameters do not affect a command already written.
void GfxDeviceClient::SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                                           const GpuProgramParameters* const params[kShaderTypeCount],
                                           const ShaderLab::PropertySheet* properties)
{
    // A stage counts as active when the program bound there is of that stage; a combined
    // program (type 6) serves the vertex and fragment stages.
    bool* active = m_CurrentContext->stageActive;
    // The flags are cleared in a pass of their own. A combined program met in the second loop may
    // switch on a stage other than the one being visited, and clearing inside that loop could undo
    // it.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        active[stage] = false;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        // The type is compared with the slot number, so a program bound to a slot of another stage
        // activates nothing unless it is the combined type.
        const int type = programs[stage]->GetType();
        if (type == stage)
            active[stage] = true;
        else if (type == kCombinedProgramType)
            active[kShaderVertex] = active[kShaderFragment] = true;
    }
    // EndRecording passes this to the display list, which thereby learns whether the recording
    // bound any shaders.
    m_CurrentContext->shadersSet = true;
    if (!Serializes(kGfxCmd_SetShadersMainThread))
    {
        if (m_RealDevice != nullptr)
        {
            // The direct path hands everything to the shared helper, which wants modifiable
            // parameter pointers; the copy changes the pointer type, not the parameters.
            GpuProgramParameters* writable[kShaderTypeCount];
            for (int stage = 0; stage < kShaderTypeCount; ++stage)
                writable[stage] = const_cast<GpuProgramParameters*>(params[stage]);
            GraphicsHelper::SetShaders(*m_RealDevice, programs, writable, properties);
        }
        return;
    }
    // Sizes start at 0, and a stage without a program or without parameters keeps it. Zero tells
    // the reader that no value block follows for that stage.
    std::uint32_t sizes[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] == nullptr || params[stage] == nullptr)
            continue;
        // Made ready here, on the calling thread: the worker only reads them.
        GpuProgramParameters& stageParams = const_cast<GpuProgramParameters*>(params[stage])->EnsureReady();
        if (stageParams.GetValuesSize() > 0)
            sizes[stage] = std::uint32_t(stageParams.GetValuesSize());
    }
    // The fixed part takes 8 + 8 + 4 = 20 bytes per stage with 8-byte addresses. The sizes have to
    // come ahead of the value blocks, since the reader finds the end of each block from them.
    CommandScope command(*this, kGfxCmd_SetShadersMainThread);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        WriteAddress(programs[stage]);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        WriteAddress(params[stage]);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        Write<std::uint32_t>(sizes[stage]);
    const bool recording = m_RecordingDepth > 0;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (sizes[stage] == 0)
            continue;
        // Filled in place; in a recording the patch offsets count from the stream's start,
        // which stays valid when the growable stream moves.
        std::uint8_t* buffer = static_cast<std::uint8_t*>(GfxStreamReserve(*m_CurrentStream, sizes[stage]));
        // Without room there is nothing to fill, so the stage is skipped instead of writing
        // through null.
        if (buffer == nullptr)
            continue;
        GpuProgramParameters& stageParams = *const_cast<GpuProgramParameters*>(params[stage]);
        if (recording)
        {
            bool missing = false;
            // Recording mode also notes where in the stream each changeable value lies.
            // WriteDisplayListCall later walks these patches to supply fresh values for a replay.
            stageParams.PrepareValues(m_BuiltinParamValues, buffer, m_CurrentStream->GetBuffer(),
                                      &m_CurrentContext->patches, &missing);
            // A value that could not be found would be frozen wrongly into the list, so the
            // recording is used once and then dropped.
            if (missing)
                m_CurrentContext->unrecordable = true;
        }
        else
            stageParams.PrepareValues(m_BuiltinParamValues, buffer);
    }
}

bool GfxDeviceClient::IsShaderActive(ShaderType stage) const
{
    // The range is checked before the array is read, so a stage number out of bounds counts as
    // inactive. The answer comes from the current context, which during a recording is the
    // recording's own copy.
    return stage >= 0 && stage < kShaderTypeCount && m_CurrentContext->stageActive[stage];
}

void GfxDeviceClient::DestroySubProgram(GpuProgram* program)
{
    // The command is refused in recordings: a replay would destroy the same program again, so a
    // recording that contains it is not kept.
    CLIENT_DIRECT(kGfxCmd_DestroySubProgram, DestroySubProgram(program));
    CommandScope command(*this, kGfxCmd_DestroySubProgram);
    WriteAddress(program);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // Goes to the real device directly in threaded mode too; no command is written. Without a real
    // device the call does nothing.
    if (m_RealDevice != nullptr)
        m_RealDevice->DestroyGpuProgram(program);
}

void GfxDeviceClient::RegisterConstantBuffer(int nameId, int size)
{
    CLIENT_DIRECT(kGfxCmd_RegisterConstantBuffer, RegisterConstantBuffer(nameId, size));
    CommandScope command(*this, kGfxCmd_RegisterConstantBuffer);
    Write<std::int32_t>(nameId);
    Write<std::int32_t>(size);
}

// ---------------------------------------------------------------------------------------
// Buffers

IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    ClientDeviceIndexBuffer* buffer = new (kMemGfxThread, false, alignof(ClientDeviceIndexBuffer), __FILE__,
                                           __LINE__) ClientDeviceIndexBuffer();
    // Registration puts the mirror among the buffers that MarkBuffersLost walks after a device
    // loss. DeleteClientBuffer takes it out again.
    RegisterIndexBuffer(buffer);
    if (Serializes(kGfxCmd_CreateIndexBuffer))
    {
        // The mirror is returned before its real buffer exists. Later commands may already name
        // it, because the worker reads them after this one.
        CommandScope command(*this, kGfxCmd_CreateIndexBuffer);
        WriteAddress(buffer);
    }
    else if (m_RealDevice != nullptr)
        buffer->client.realBuffer = m_RealDevice->CreateIndexBuffer();
    return buffer;
}

VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    ClientDeviceVertexBuffer* buffer = new (kMemGfxThread, false, alignof(ClientDeviceVertexBuffer), __FILE__,
                                            __LINE__) ClientDeviceVertexBuffer();
    RegisterVertexBuffer(buffer);
    if (Serializes(kGfxCmd_CreateVertexBuffer))
    {
        CommandScope command(*this, kGfxCmd_CreateVertexBuffer);
        WriteAddress(buffer);
    }
    else if (m_RealDevice != nullptr)
        buffer->client.realBuffer = m_RealDevice->CreateVertexBuffer();
    return buffer;
}

// Shared by index and vertex buffers; the member pointer selects the matching method of the real
// device. The record is the mirror's address, two modes, the size, the flags and a marker for
// data, followed by the payload if there is one.
template <typename Client, typename Buffer>
void GfxDeviceClient::UpdateClientBuffer(
    Buffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int sizeInBytes, const void* data,
    uint32_t flags, std::uint32_t command,
    void (GfxDevice::*updateOnDevice)(Buffer*, GfxBufferMode, GfxBufferMode, int, const void*, uint32_t))
{
    if (buffer == nullptr)
        return;
    Client* client = static_cast<Client*>(buffer);
    // The description is kept on the client first, in both modes, so this thread can use it before
    // the worker has carried out the update.
    client->SetUpdateDescription(mode, secondMode, sizeInBytes);
    // An update gives the buffer a new definition, so the mark left by a device loss is taken
    // away.
    client->client.lost = false;
    if (!Serializes(command))
    {
        if (m_RealDevice != nullptr)
            (m_RealDevice->*updateOnDevice)(client->client.realBuffer, mode, secondMode, sizeInBytes, data,
                                            flags);
        return;
    }
    // Written without a scope, so EndCommand and its rules are not applied: an update without data
    // stays unpublished until a later command publishes it, and one with data is submitted
    // explicitly below.
    BeginCommand(command);
    WriteAddress(buffer);
    Write<std::int32_t>(mode);
    Write<std::int32_t>(secondMode);
    Write<std::uint32_t>(sizeInBytes);
    Write<std::uint32_t>(flags);
    // Tells the reader whether a payload follows. Null data means that the buffer is described
    // without contents, which differs from a payload of size 0.
    Write<std::uint32_t>(data != nullptr ? 1 : 0);
    if (data != nullptr)
    {
        // Bit 0 of the flags selects passing by reference: the data is then not copied, and the
        // caller has to keep it until the worker has read it.
        WriteBufferData(data, sizeInBytes, (flags & 1) != 0);
        SubmitCommands();
    }
}

void GfxDeviceClient::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                        int sizeInBytes, const void* data, uint32_t flags)
{
    UpdateClientBuffer<ClientDeviceIndexBuffer>(buffer, mode, secondMode, sizeInBytes, data, flags,
                                                kGfxCmd_UpdateIndexBuffer, &GfxDevice::UpdateIndexBuffer);
}

void GfxDeviceClient::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                         int sizeInBytes, const void* data, uint32_t flags)
{
    UpdateClientBuffer<ClientDeviceVertexBuffer>(buffer, mode, secondMode, sizeInBytes, data, flags,
                                                 kGfxCmd_UpdateVertexBuffer, &GfxDevice::UpdateVertexBuffer);
}

namespace
{
// Gives the caller memory to write into instead of the real buffer, which belongs to the worker's
// side. The offset and size are kept with the block so that EndWriteClientBuffer can build the
// command from them. One block exists per buffer at a time.
template <typename Data> void* BeginStaging(Data& data, size_t wholeSize, size_t offset, size_t size)
{
    // A block left over from a write that was begun and not ended is freed here, and its contents
    // are discarded.
    if (data.stagingBlock != nullptr)
        free_alloc_internal(data.stagingBlock, kMemGfxThread);
    // Offset 0 with size 0 stands for the whole buffer. With a buffer of 4096 bytes that gives
    // 4096; offset 256 with size 128 gives a block of 128 bytes, whose first byte belongs at
    // position 256.
    const size_t bytes = (offset == 0 && size == 0) ? wholeSize : size;
    // At least one byte is requested, so an empty buffer does not lead to a request for zero
    // bytes.
    data.stagingBlock = malloc_internal(std::max<size_t>(bytes, 1), 32, kMemGfxThread, 0, __FILE__, __LINE__);
    data.stagingOffset = static_cast<std::uint32_t>(offset);
    data.stagingSize = static_cast<std::uint32_t>(bytes);
    return data.stagingBlock;
}
template <typename Data> void EndStaging(Data& data)
{
    // Called after the payload has been copied into the stream, and also on deletion, where it
    // catches a write that was begun but not ended. Clearing the fields makes a second call
    // harmless.
    if (data.stagingBlock != nullptr)
        free_alloc_internal(data.stagingBlock, kMemGfxThread);
    data.stagingBlock = nullptr;
    data.stagingOffset = 0;
    data.stagingSize = 0;
}
} // namespace

// Returns a pointer to write through: the real device's mapping in direct mode, a staging block
// otherwise. In serialized mode the block holds no copy of the buffer's present contents, so the
// caller must not read from it. Null for a null buffer, or in direct mode without a real device.
template <typename Client, typename Buffer>
void* GfxDeviceClient::BeginWriteClientBuffer(Buffer* buffer, size_t offset, size_t size, size_t elementBytes,
                                              void* (GfxDevice::*beginOnDevice)(Buffer*, size_t, size_t))
{
    if (buffer == nullptr)
        return nullptr;
    Client* client = static_cast<Client*>(buffer);
    // The matching end call tests the same flag. Both calls have to see the same mode, so a
    // recording on an unthreaded client must not begin or end between them.
    if (!m_Serialize)
        return m_RealDevice != nullptr
                   ? (m_RealDevice->*beginOnDevice)(client->client.realBuffer, offset, size)
                   : nullptr;
    // The caller counts in elements (indices for an index buffer); the staging block and the
    // command's record count in bytes, which the worker checks against the real buffer.
    return BeginStaging(client->client, client->GetBufferSize(), offset * elementBytes, size * elementBytes);
}

// Sends what the caller wrote and frees the staging block. The size counts elements, like the one
// given at the start, and may be smaller than the range that was opened.
template <typename Client, typename Buffer>
void GfxDeviceClient::EndWriteClientBuffer(Buffer* buffer, size_t size, size_t elementBytes,
                                           std::uint32_t command,
                                           void (GfxDevice::*endOnDevice)(Buffer*, size_t))
{
    if (buffer == nullptr)
        return;
    Client* client = static_cast<Client*>(buffer);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            (m_RealDevice->*endOnDevice)(client->client.realBuffer, size);
        return;
    }
    // A size of 0 means that nothing was written: no command is sent, but the staging block is
    // still freed below.
    if (size != 0 && client->client.stagingBlock != nullptr)
    {
        CommandScope scope(*this, command);
        WriteAddress(buffer);
        // Never more than the staging block holds: the record and its payload agree.
        const std::uint32_t written =
            static_cast<std::uint32_t>(std::min<size_t>(size * elementBytes, client->client.stagingSize));
        // For a write of 12 two-byte elements that began at element 6, the offset is 12 bytes and
        // the size 24. If the caller reports 20 elements, the size stays at the 24 bytes the block
        // holds.
        Write<std::uint32_t>(client->client.stagingOffset);
        Write<std::uint32_t>(written);
        // Copied, not passed by reference, because the staging block is freed a few lines further
        // down, possibly before the worker gets to the command.
        WriteBufferData(client->client.stagingBlock, written, false);
    }
    EndStaging(client->client);
}

template <typename Client, typename Buffer>
void GfxDeviceClient::DeleteClientBuffer(Buffer* buffer, std::uint32_t command,
                                         void (GfxDevice::*deleteOnDevice)(Buffer*))
{
    if (buffer == nullptr)
        return;
    Client* client = static_cast<Client*>(buffer);
    // Taken off the list first, so that a later walk over the buffers cannot reach a mirror that
    // is about to go away.
    UnregisterBuffer(client);
    EndStaging(client->client);
    if (Serializes(command))
    {
        // The mirror is not deleted on this path. Commands still in the stream may refer to it,
        // and this one carries its address as well, so it has to live until the worker has come
        // this far.
        CommandScope scope(*this, command);
        WriteAddress(buffer);
        return;
    }
    if (m_RealDevice != nullptr)
        (m_RealDevice->*deleteOnDevice)(client->client.realBuffer);
    // In direct mode no command can still name the mirror, so it is deleted at once, after its
    // real buffer has been given back.
    delete_internal(client, kMemGfxThread);
}

void* GfxDeviceClient::BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count)
{
    // Indices are counted in elements of kIndexBytes; the vertex version below passes an element
    // size of 1, so its offset and size are plain bytes.
    return BeginWriteClientBuffer<ClientDeviceIndexBuffer>(buffer, firstIndex, count, kIndexBytes,
                                                           &GfxDevice::BeginWriteIndices);
}

void GfxDeviceClient::EndWriteIndices(IndexBuffer* buffer, size_t count)
{
    EndWriteClientBuffer<ClientDeviceIndexBuffer>(buffer, count, kIndexBytes, kGfxCmd_EndWriteIndices,
                                                  &GfxDevice::EndWriteIndices);
}

void* GfxDeviceClient::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    return BeginWriteClientBuffer<ClientDeviceVertexBuffer>(buffer, offset, size, 1,
                                                            &GfxDevice::BeginWriteVertices);
}

void GfxDeviceClient::EndWriteVertices(VertexBuffer* buffer, size_t size)
{
    EndWriteClientBuffer<ClientDeviceVertexBuffer>(buffer, size, 1, kGfxCmd_EndWriteVertices,
                                                   &GfxDevice::EndWriteVertices);
}

void GfxDeviceClient::DeleteIndexBuffer(IndexBuffer* buffer)
{
    DeleteClientBuffer<ClientDeviceIndexBuffer>(buffer, kGfxCmd_DeleteIndexBuffer,
                                                &GfxDevice::DeleteIndexBuffer);
}

void GfxDeviceClient::DeleteVertexBuffer(VertexBuffer* buffer)
{
    DeleteClientBuffer<ClientDeviceVertexBuffer>(buffer, kGfxCmd_DeleteVertexBuffer,
                                                 &GfxDevice::DeleteVertexBuffer);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&layout);
    // The raw 32 bytes of the layout are the key, so two layouts share a declaration when their
    // bytes are equal.
    std::vector<std::uint8_t> key(bytes, bytes + kGfxVertexChannelsLayoutSize);
    // The lookup inserts a null entry for a new layout, and the reference lets the code below fill
    // it in place without a second search.
    ClientVertexDeclaration*& entry = m_VertexDeclarations[key];
    if (entry == nullptr)
        entry = new (kMemGfxThread, false, alignof(ClientVertexDeclaration), __FILE__, __LINE__)
            ClientVertexDeclaration();
    // From the second request on the same pointer comes back and nothing is sent. Callers may use
    // it in commands even if the worker has not created the real declaration yet.
    if (entry->created)
        return entry;
    if (Serializes(kGfxCmd_GetVertexDeclaration))
    {
        CommandScope command(*this, kGfxCmd_GetVertexDeclaration);
        WriteAddress(entry);
        GfxStreamWriteBytes(*m_CurrentStream, bytes, kGfxVertexChannelsLayoutSize);
    }
    else if (m_RealDevice != nullptr)
        entry->realDeclaration = m_RealDevice->GetVertexDeclaration(layout);
    // Marks that the request has been made, not that the real declaration exists. In threaded mode
    // the worker may still have the command ahead of it.
    entry->created = true;
    return entry;
}

// Draws ranges from up to four vertex streams. In direct mode the mirrors are replaced by their
// real objects here; in serialized mode their addresses travel and the replacement is left to the
// reader, because a buffer's real object may still be waiting to be created.
void GfxDeviceClient::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount,
                                  VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    if (!Serializes(kGfxCmd_DrawBuffers))
    {
        if (m_RealDevice == nullptr)
            return;
        VertexStreamSource real[kGfxMaxVertexStreams];
        // The count is limited to the size of the local array, and a negative count becomes 0.
        const int count = std::min(std::max(streamCount, 0), int(kGfxMaxVertexStreams));
        for (int i = 0; i < count; ++i)
            real[i] = VertexStreamSource{GetRealVertexBuffer(streams[i].buffer), streams[i].stride};
        ClientVertexDeclaration* client = static_cast<ClientVertexDeclaration*>(declaration);
        m_RealDevice->DrawBuffers(GetRealIndexBuffer(indices), real, count, ranges, rangeCount,
                                  client != nullptr ? client->realDeclaration : nullptr, channels);
        return;
    }
    CommandScope command(*this, kGfxCmd_DrawBuffers);
    // The fixed part is 8 + 4 + 4 + 8 + 36 = 60 bytes, and each stream adds 12 for address and
    // stride. A draw with two streams thus has 84 bytes behind the id before the ranges begin.
    // Both counts come early because the reader needs them to find the parts that vary in length.
    WriteAddress(indices);
    Write<std::uint32_t>(std::max(streamCount, 0));
    Write<std::uint32_t>(std::max(rangeCount, 0));
    WriteAddress(declaration);
    GfxStreamWriteBytes(*m_CurrentStream, &channels, kGfxChannelAssignsSize);
    for (int i = 0; i < streamCount; ++i)
    {
        WriteAddress(streams[i].buffer);
        Write<std::uint32_t>(streams[i].stride);
    }
    GfxStreamWriteBytes(*m_CurrentStream, ranges, sizeof(DrawBuffersRange) * std::max(rangeCount, 0));
}

// ---------------------------------------------------------------------------------------
// Batching statistics, shared data, skinning

void GfxDeviceClient::AddBatchedDrawStats(int primitives, int vertices, int drawCalls)
{
    CLIENT_DIRECT(kGfxCmd_AddBatchedDrawStats, AddBatchedDrawStats(primitives, vertices, drawCalls));
    CommandScope command(*this, kGfxCmd_AddBatchedDrawStats);
    Write<std::int32_t>(primitives);
    Write<std::int32_t>(vertices);
    Write<std::int32_t>(drawCalls);
}

void GfxDeviceClient::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t availableChannels,
                                           size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology,
                                           VertexDeclaration* declaration)
{
    if (!m_Threaded)
    {
        GfxDevice::BeginDynamicBatching(channels, availableChannels, maxVertices, maxIndices, topology,
                                        declaration);
        return;
    }
    // Opens a batch on the worker's side; the mesh and sprite commands that follow add to it. They
    // rely on stream order, so this command has to be written before them.
    CommandScope command(*this, kGfxCmd_BeginDynamicBatching);
    GfxStreamWriteBytes(*m_CurrentStream, &channels, kGfxChannelAssignsSize);
    Write<std::uint32_t>(availableChannels);
    Write<std::uint32_t>(static_cast<std::uint32_t>(maxVertices));
    Write<std::uint32_t>(static_cast<std::uint32_t>(maxIndices));
    Write<std::int32_t>(topology);
    WriteAddress(declaration);
}

// The mesh part's vertices (from its first vertex) and indices (made relative to that first
// vertex) are copied into the command: the worker adds them to the batch later, when the
// mesh's arrays may have changed.
void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& mesh)
{
    if (!m_Threaded)
    {
        GfxDevice::DynamicBatchMesh(matrix, mesh);
        return;
    }
    const BatchVertexSource* source = mesh.vertices;
    // A part with no data, no vertices or a range beyond the source is dropped without a command.
    // The end is computed in 64 bits: in 32-bit signed arithmetic a large first vertex plus the
    // count could overflow and pass the test.
    if (source == nullptr || source->data == nullptr || mesh.vertexCount <= 0 || mesh.firstVertex < 0 ||
        uint64_t(mesh.firstVertex) + uint64_t(mesh.vertexCount) > source->vertexCount)
        return;
    const std::uint32_t vertexCount = std::uint32_t(mesh.vertexCount);
    const std::uint32_t indexCount =
        mesh.indices != nullptr ? std::uint32_t(std::max(mesh.indexCount, 0)) : 0u;
    CommandScope command(*this, kGfxCmd_DynamicBatchMesh);
    GfxStreamWriteBytes(*m_CurrentStream, &matrix, sizeof(Matrix4x4f));
    Write<std::uint32_t>(source->stride);
    GfxStreamWriteBytes(*m_CurrentStream, source->channelOffsets, sizeof(source->channelOffsets));
    Write<std::uint32_t>(vertexCount);
    // Copying starts at the part's first vertex, not at the start of the array. With first vertex
    // 100 and a stride of 32, the copy begins at byte 3200.
    GfxStreamWriteBytes(*m_CurrentStream, source->data + size_t(mesh.firstVertex) * source->stride,
                        vertexCount * source->stride);
    Write<std::uint32_t>(indexCount);
    // The scratch array belongs to the thread and keeps its memory between calls, so batching many
    // small meshes does not allocate for each one.
    static thread_local std::vector<std::uint16_t> relative;
    relative.resize(indexCount);
    // The copied vertices start at the part's first vertex, so the indices have to be shifted to
    // match. With first vertex 100, index 103 becomes 3. Without this the batch would point past
    // the vertices it was given.
    for (std::uint32_t i = 0; i < indexCount; ++i)
        relative[i] = std::uint16_t(mesh.indices[i] - std::uint16_t(mesh.firstVertex));
    // Two bytes per index, with the whole block rounded up to 4: three indices are 6 bytes and
    // occupy 8.
    GfxStreamWriteBytes(*m_CurrentStream, relative.data(), indexCount * sizeof(std::uint16_t));
    Write<std::int32_t>(mesh.channelFlags);
}

// The sprite's vertices and indices are copied into the command: the worker adds them to
// the batch later, when the caller's arrays may have changed.
void GfxDeviceClient::DynamicBatchSprite(const Matrix4x4f* matrix, const DynamicBatchSpriteData& sprite)
{
    if (!m_Threaded)
    {
        GfxDevice::DynamicBatchSprite(matrix, sprite);
        return;
    }
    // Missing arrays and negative counts become a count of 0, so the header and the bytes written
    // agree even for an empty sprite.
    const std::uint32_t vertexCount =
        sprite.positionsAndUVs != nullptr ? std::uint32_t(std::max(sprite.vertexCount, 0)) : 0u;
    const std::uint32_t indexCount =
        sprite.indices != nullptr ? std::uint32_t(std::max(sprite.indexCount, 0)) : 0u;
    CommandScope command(*this, kGfxCmd_DynamicBatchSprite);
    // The matrix is optional, and this marker tells the reader whether 64 bytes follow.
    Write<std::uint32_t>(matrix != nullptr ? 1u : 0u);
    if (matrix != nullptr)
        GfxStreamWriteBytes(*m_CurrentStream, matrix, sizeof(Matrix4x4f));
    Write<std::uint32_t>(vertexCount);
    // A vertex is five floats, 20 bytes. A sprite of 4 vertices and 6 indices with a matrix takes
    // 4 + 64 + 4 + 80 + 4 + 12 + 4 + 4 = 176 bytes behind the id.
    GfxStreamWriteBytes(*m_CurrentStream, sprite.positionsAndUVs, vertexCount * 5u * sizeof(float));
    Write<std::uint32_t>(indexCount);
    GfxStreamWriteBytes(*m_CurrentStream, sprite.indices, indexCount * sizeof(std::uint16_t));
    Write<std::int32_t>(sprite.channelFlags);
    Write<std::uint32_t>(sprite.color);
}

void GfxDeviceClient::EndDynamicBatching(TransformType transformType)
{
    CLIENT_DIRECT(kGfxCmd_EndDynamicBatching, EndDynamicBatching(transformType));
    CommandScope command(*this, kGfxCmd_EndDynamicBatching);
    Write<std::int32_t>(transformType);
}

void GfxDeviceClient::AddDrawCallStats(int primitives, int vertices, int drawCalls)
{
    CLIENT_DIRECT(kGfxCmd_AddDrawCallStats, AddDrawCallStats(primitives, vertices, drawCalls));
    CommandScope command(*this, kGfxCmd_AddDrawCallStats);
    Write<std::int32_t>(primitives);
    Write<std::int32_t>(vertices);
    Write<std::int32_t>(drawCalls);
}

void GfxDeviceClient::IncrementFrameStatCounter()
{
    CLIENT_DIRECT(kGfxCmd_IncrementFrameStatCounter, IncrementFrameStatCounter());
    CommandScope command(*this, kGfxCmd_IncrementFrameStatCounter);
}

void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    // The release travels in the stream, so it is carried out after the commands written before it
    // that may still use the data. Released directly from this thread, the data could go away
    // under the worker. The texture and job versions below work the same way.
    CLIENT_DIRECT(kGfxCmd_ReleaseSharedMeshData, ReleaseSharedMeshData(data));
    CommandScope command(*this, kGfxCmd_ReleaseSharedMeshData);
    WriteAddress(data);
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    CLIENT_DIRECT(kGfxCmd_ReleaseSharedTextureData, ReleaseSharedTextureData(data));
    CommandScope command(*this, kGfxCmd_ReleaseSharedTextureData);
    WriteAddress(data);
}

void GfxDeviceClient::ReleaseSharedJobData(SharedJobData* data)
{
    CLIENT_DIRECT(kGfxCmd_ReleaseSharedJobData, ReleaseSharedJobData(data));
    CommandScope command(*this, kGfxCmd_ReleaseSharedJobData);
    WriteAddress(data);
}

GPUSkinPoseBuffer* GfxDeviceClient::CreateSkinPoseBuffer()
{
    // The two modes return different kinds of object: an unthreaded client passes on the real
    // device's buffer itself, a threaded one a mirror of its own. The direct calls in the methods
    // below therefore hand the pointer on without unwrapping it.
    if (!m_Threaded)
        return m_RealDevice != nullptr ? m_RealDevice->CreateSkinPoseBuffer() : nullptr;
    ClientSkinPoseBuffer* handle =
        new (kMemGfxThread, false, alignof(ClientSkinPoseBuffer), __FILE__, __LINE__) ClientSkinPoseBuffer();
    // The handle is returned at once, and commands written later may name it before the worker has
    // made the real buffer.
    CommandScope command(*this, kGfxCmd_CreateSkinPoseBuffer);
    WriteAddress(handle);
    return handle;
}

void GfxDeviceClient::DeleteSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    CLIENT_DIRECT(kGfxCmd_DeleteSkinPoseBuffer, DeleteSkinPoseBuffer(buffer));
    // The null test stands behind the direct call, so in direct mode a null pointer goes to the
    // real device, and in threaded mode it is dropped without a command.
    if (buffer == nullptr)
        return;
    CommandScope command(*this, kGfxCmd_DeleteSkinPoseBuffer);
    WriteAddress(buffer);
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount)
{
    CLIENT_DIRECT(kGfxCmd_UpdateSkinPoseBuffer, UpdateSkinPoseBuffer(buffer, poses, boneCount));
    if (buffer == nullptr)
        return;
    // Kept in the mirror so that the bone count is known on this thread without asking the worker.
    static_cast<ClientSkinPoseBuffer*>(buffer)->boneCount = boneCount;
    CommandScope command(*this, kGfxCmd_UpdateSkinPoseBuffer);
    WriteAddress(buffer);
    Write<std::uint32_t>(std::max(boneCount, 0));
    // The matrices are copied, so the caller may animate the next frame at once. Thirty bones are
    // 30 * 64 = 1920 bytes. The count above goes out with the same lower limit of 0, which keeps
    // header and payload in step.
    WriteBufferData(poses, sizeof(Matrix4x4f) * std::max(boneCount, 0), false);
}

void GfxDeviceClient::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData,
                                GPUSkinPoseBuffer* poses, VertexBuffer* destination, int vertexCount,
                                int bonesPerVertex, uint32_t channelMask, bool lastThisFrame)
{
    if (!m_Threaded)
    {
        if (m_RealDevice == nullptr)
            return;
        // The vertex buffers are unwrapped to real ones, but the pose buffer is passed as it is:
        // in unthreaded mode CreateSkinPoseBuffer returned the real object.
        VertexStreamSource real{GetRealVertexBuffer(source.buffer), source.stride};
        m_RealDevice->SkinOnGPU(real, GetRealVertexBuffer(skinData), poses, GetRealVertexBuffer(destination),
                                vertexCount, bonesPerVertex, channelMask, lastThisFrame);
        return;
    }
    CommandScope command(*this, kGfxCmd_SkinOnGPU);
    WriteAddress(source.buffer);
    Write<std::uint32_t>(source.stride);
    WriteAddress(skinData);
    WriteAddress(poses);
    WriteAddress(destination);
    Write<std::int32_t>(vertexCount);
    Write<std::int32_t>(bonesPerVertex);
    Write<std::uint32_t>(channelMask);
    Write<std::uint8_t>(lastThisFrame ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Render surfaces

void GfxDeviceClient::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    // The count is brought into the range from 0 to kMaxSupportedRenderTargets. With 2 targets,
    // slots 0 and 1 are set and the rest become null, so no target of an earlier setup stays
    // active.
    const int count = std::min(std::max(setup.colorCount, 0), int(kMaxSupportedRenderTargets));
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = count;
    m_BackEndWord = setup.cubemapFace;
    RenderSurfaceBase* color = m_ActiveColor[0];
    // Compares the first colour target with the depth target. The back buffer is left out, and a
    // mismatch is reported without stopping the call.
    if (color != nullptr && !color->backBuffer && setup.depth != nullptr &&
        (color->width != setup.depth->width || color->height != setup.depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (!Serializes(kGfxCmd_SetRenderTargets))
    {
        if (m_RealDevice == nullptr)
            return;
        // Works on a copy, since the caller's setup must keep pointing at mirrors. A target
        // without a real surface, null included, is replaced by the real device's back buffer.
        RenderSurfaceSetup real = setup;
        for (int i = 0; i < count; ++i)
        {
            RenderSurfaceHandle handle = GetRealSurface(setup.color[i]);
            real.color[i] =
                handle.IsValid() ? handle.object : m_RealDevice->GetBackBufferColorSurface().object;
        }
        RenderSurfaceHandle depth = GetRealSurface(setup.depth);
        real.depth = depth.IsValid() ? depth.object : m_RealDevice->GetBackBufferDepthSurface().object;
        m_RealDevice->SetRenderTargets(real);
        return;
    }
    CommandScope command(*this, kGfxCmd_SetRenderTargets);
    // The structure is copied whole with the mirror addresses in it, so the mirrors have to
    // outlive the command; replacing them with real surfaces is left to the reader.
    Write(setup);
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                              int samples, int depth,
                                                              TextureDimension dimension,
                                                              RenderTextureFormat format,
                                                              uint32_t createFlags)
{
    // Returns a usable handle at once. The mirror gets its full description here, so its size and
    // flags can be read on this thread before the real surface has been created.
    RenderSurfaceHandle handle = NewClientSurface(true);
    ClientDeviceRenderSurface* surface = static_cast<ClientDeviceRenderSurface*>(handle.object);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->depth = depth;
    surface->dim = dimension;
    surface->format = format;
    surface->flags = createFlags;
    if (!Serializes(kGfxCmd_CreateRenderColorSurface))
    {
        if (m_RealDevice != nullptr)
            surface->realSurface = m_RealDevice->CreateRenderColorSurface(
                texture, width, height, samples, depth, dimension, format, createFlags);
        return handle;
    }
    CommandScope command(*this, kGfxCmd_CreateRenderColorSurface);
    WriteAddress(surface);
    // Address first, then eight 32-bit values: 8 + 32 = 40 bytes behind the id. The order in the
    // braces is the order in the stream, so the reader has to change along with it.
    for (std::int32_t value :
         {texture, width, height, samples, depth, std::int32_t(dimension), format, std::int32_t(createFlags)})
        Write<std::int32_t>(value);
    return handle;
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                              int samples, TextureDimension dimension,
                                                              DepthBufferFormat depthFormat,
                                                              uint32_t createFlags)
{
    // Works like the colour version, but without a depth argument, so seven values follow the
    // address instead of eight.
    RenderSurfaceHandle handle = NewClientSurface(false);
    ClientDeviceRenderSurface* surface = static_cast<ClientDeviceRenderSurface*>(handle.object);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->dim = dimension;
    surface->format = depthFormat;
    surface->flags = createFlags;
    if (!Serializes(kGfxCmd_CreateRenderDepthSurface))
    {
        if (m_RealDevice != nullptr)
            surface->realSurface = m_RealDevice->CreateRenderDepthSurface(
                texture, width, height, samples, dimension, depthFormat, createFlags);
        return handle;
    }
    CommandScope command(*this, kGfxCmd_CreateRenderDepthSurface);
    WriteAddress(surface);
    for (std::int32_t value :
         {texture, width, height, samples, std::int32_t(dimension), depthFormat, std::int32_t(createFlags)})
        Write<std::int32_t>(value);
    return handle;
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (!surface.IsValid())
        return;
    ClientDeviceRenderSurface* client = static_cast<ClientDeviceRenderSurface*>(surface.object);
    // The surface is taken out of the active targets first. Otherwise the target getters and the
    // ignore call would go on using a pointer to a deleted mirror.
    for (RenderSurfaceBase*& active : m_ActiveColor)
        if (active == client)
            active = nullptr;
    if (m_ActiveDepth == client)
        m_ActiveDepth = nullptr;
    if (Serializes(kGfxCmd_DestroyRenderSurface))
    {
        // The mirror stays allocated on this path, because earlier commands in the stream may
        // still name it.
        CommandScope command(*this, kGfxCmd_DestroyRenderSurface);
        WriteAddress(client);
    }
    else
    {
        if (m_RealDevice != nullptr && client->realSurface.IsValid())
            m_RealDevice->DestroyRenderSurface(client->realSurface);
        delete_internal(client, kMemGfxThread);
    }
    // The caller's handle is cleared in both modes, so a second destroy through it ends at the
    // validity test.
    surface.Reset();
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    // The real surfaces are looked up in direct mode only. A serialized command carries the
    // mirrors, whose real surfaces may not exist yet at this point.
    CLIENT_DIRECT(kGfxCmd_ResolveColorSurface,
                  ResolveColorSurface(GetRealSurface(source.object), GetRealSurface(destination.object)));
    CommandScope command(*this, kGfxCmd_ResolveColorSurface);
    WriteAddress(source.object);
    WriteAddress(destination.object);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    CLIENT_DIRECT(kGfxCmd_ResolveDepthIntoTexture,
                  ResolveDepthIntoTexture(GetRealSurface(color.object), GetRealSurface(depth.object)));
    CommandScope command(*this, kGfxCmd_ResolveDepthIntoTexture);
    WriteAddress(color.object);
    WriteAddress(depth.object);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface.IsValid())
        surface.object->loadAction = 0;
    if (!Serializes(kGfxCmd_DiscardContents))
    {
        if (m_RealDevice != nullptr)
        {
            // The device takes a reference to a handle and may change it. A local handle is passed
            // so that the caller's own keeps pointing at the mirror.
            RenderSurfaceHandle real = GetRealSurface(surface.object);
            m_RealDevice->DiscardContents(real);
        }
        return;
    }
    CommandScope command(*this, kGfxCmd_DiscardContents);
    WriteAddress(surface.object);
}

void GfxDeviceClient::IgnoreNextUnresolveOnCurrentRenderTarget()
{
    // Works on the mirrors alone; no command is written. The colour count was limited in
    // SetRenderTargets, so the loop stays inside the array.
    for (int i = 0; i < m_ActiveColorCount; ++i)
        if (m_ActiveColor[i] != nullptr)
            m_ActiveColor[i]->loadAction = 0;
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->loadAction = 0;
}

void GfxDeviceClient::IgnoreNextUnresolve(RenderSurfaceHandle surface)
{
    if (surface.IsValid())
        surface.object->loadAction = 0;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    // An index outside the array gives an empty handle. A slot inside it that is not in use gives
    // a handle around null, so the caller has to test validity either way.
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(m_ActiveColor[index]);
}

int GfxDeviceClient::GetCurrentTargetWidth()
{
    ClientDeviceRenderSurface* surface = static_cast<ClientDeviceRenderSurface*>(m_ActiveColor[0]);
    if (surface == nullptr)
        return 0;
    // The size of the back-buffer mirror is not set when it is created, so a width of 0 is
    // answered from its real surface. Other surfaces carry the size given at creation. The height
    // getter below follows the same rule.
    if (surface->width == 0 && surface->realSurface.IsValid())
        return surface->realSurface.object->width;
    return surface->width;
}

int GfxDeviceClient::GetCurrentTargetHeight()
{
    ClientDeviceRenderSurface* surface = static_cast<ClientDeviceRenderSurface*>(m_ActiveColor[0]);
    if (surface == nullptr)
        return 0;
    if (surface->height == 0 && surface->realSurface.IsValid())
        return surface->realSurface.object->height;
    return surface->height;
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool colour)
{
    // The mirror knows nothing yet but whether it is a colour surface. CopyRenderSurfaceDesc can
    // fill in the description afterwards.
    RenderSurfaceHandle handle = NewClientSurface(colour);
    ClientDeviceRenderSurface* surface = static_cast<ClientDeviceRenderSurface*>(handle.object);
    if (!Serializes(kGfxCmd_AllocRenderSurface))
    {
        if (m_RealDevice != nullptr)
            surface->realSurface.object = m_RealDevice->AllocRenderSurface(colour);
        return surface;
    }
    CommandScope command(*this, kGfxCmd_AllocRenderSurface);
    WriteAddress(surface);
    Write<std::uint32_t>(colour ? 1 : 0);
    return surface;
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Both ends are needed, so a null on either side makes this a call without effect in both
    // modes.
    if (destination == nullptr || source == nullptr)
        return;
    // The description moves; the destination keeps its own real surface.
    static_cast<RenderSurfaceBase&>(*destination) = *source;
    if (!Serializes(kGfxCmd_CopyRenderSurfaceDesc))
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyRenderSurfaceDesc(
                GetRealSurface(destination).object,
                GetRealSurface(const_cast<RenderSurfaceBase*>(source)).object);
        return;
    }
    CommandScope command(*this, kGfxCmd_CopyRenderSurfaceDesc);
    WriteAddress(destination);
    WriteAddress(source);
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    ClientDeviceRenderSurface* client = static_cast<ClientDeviceRenderSurface*>(surface);
    if (Serializes(kGfxCmd_DeallocRenderSurface))
    {
        // As with other mirrors, the object is left alone here while commands may still refer to
        // it; in direct mode it is deleted below.
        CommandScope command(*this, kGfxCmd_DeallocRenderSurface);
        WriteAddress(client);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DeallocRenderSurface(client->realSurface.object);
    delete_internal(client, kMemGfxThread);
}

bool GfxDeviceClient::IsRenderTargetConfigSupported(int width, int height, RenderTextureFormat format,
                                                    DepthBufferFormat depthFormat)
{
    return m_RealDevice != nullptr
               ? m_RealDevice->IsRenderTargetConfigSupported(width, height, format, depthFormat)
               : GfxDevice::IsRenderTargetConfigSupported(width, height, format, depthFormat);
}

void GfxDeviceClient::SetRenderSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t mask)
{
    // Replaces just the bits named by the mask. Flags 0110 with mask 0011 and new bits 0001 give
    // 0101: the upper bits stay, the lower two are taken over. The mirror is updated at once, and
    // the command carries both values so that the same change can be made to the real surface.
    if (surface.IsValid())
        surface.object->flags = (surface.object->flags & ~mask) | (flags & mask);
    CLIENT_DIRECT(kGfxCmd_SetRenderSurfaceFlags,
                  SetRenderSurfaceFlags(GetRealSurface(surface.object), flags, mask));
    CommandScope command(*this, kGfxCmd_SetRenderSurfaceFlags);
    WriteAddress(surface.object);
    Write<std::uint32_t>(flags);
    Write<std::uint32_t>(mask);
}

// ---------------------------------------------------------------------------------------
// Textures

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                                            TextureDimension dimension)
{
    CLIENT_DIRECT(kGfxCmd_RegisterNativeTexture, RegisterNativeTexture(texture, nativeTexture, dimension));
    CommandScope command(*this, kGfxCmd_RegisterNativeTexture);
    Write<std::int32_t>(texture);
    // The native handle travels as 64 bits whatever the size of intptr_t, so the record has one
    // layout.
    Write<std::int64_t>(nativeTexture);
    Write<std::int32_t>(dimension);
    Write<std::uint32_t>(0);
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    CLIENT_DIRECT(kGfxCmd_UnregisterNativeTexture, UnregisterNativeTexture(texture));
    CommandScope command(*this, kGfxCmd_UnregisterNativeTexture);
    Write<std::int32_t>(texture);
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                      int dataSize, int width, int height, TextureFormat format, int mipCount,
                                      uint32_t uploadFlags, TextureUsageMode usageMode,
                                      TextureColorSpace colorSpace)
{
    CLIENT_DIRECT(kGfxCmd_UploadTexture2D,
                  UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                  uploadFlags, usageMode, colorSpace));
    CommandScope command(*this, kGfxCmd_UploadTexture2D);
    // Ten 32-bit values, 40 bytes, come ahead of the payload. The size is among them, because the
    // payload itself does not say how long it is.
    for (std::int32_t value : {texture, std::int32_t(dimension), dataSize, width, height, format, mipCount,
                               std::int32_t(uploadFlags), usageMode, colorSpace})
        Write<std::int32_t>(value);
    // Without the flag the pixels are copied and the caller may free them on return. With it only
    // the address travels, and the memory has to stay valid until the worker has done the upload.
    WriteBufferData(data, std::max(dataSize, 0), (uploadFlags & kUploadTextureDataByReference) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize,
                                             int mipLevel, int x, int y, int width, int height,
                                             TextureFormat format, TextureColorSpace colorSpace)
{
    CLIENT_DIRECT(
        kGfxCmd_UploadTextureSubData2D,
        UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace));
    CommandScope command(*this, kGfxCmd_UploadTextureSubData2D);
    for (std::int32_t value : {texture, dataSize, mipLevel, x, y, width, height, format, colorSpace})
        Write<std::int32_t>(value);
    // A partial update has no flag for passing by reference: the pixels are copied in one block or
    // in chunks.
    WriteBufferData(data, std::max(dataSize, 0), false);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize,
                                        int faceDataSize, int size, TextureFormat format, int mipCount,
                                        uint32_t uploadFlags, TextureColorSpace colorSpace)
{
    CLIENT_DIRECT(kGfxCmd_UploadTextureCube, UploadTextureCube(texture, data, dataSize, faceDataSize, size,
                                                               format, mipCount, uploadFlags, colorSpace));
    CommandScope command(*this, kGfxCmd_UploadTextureCube);
    for (std::int32_t value :
         {texture, dataSize, faceDataSize, size, format, mipCount, std::int32_t(uploadFlags), colorSpace})
        Write<std::int32_t>(value);
    // The data covers all faces in one payload; the size per face is sent separately so that the
    // reader can divide it.
    WriteBufferData(data, std::max(dataSize, 0), (uploadFlags & kUploadTextureDataByReference) != 0);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width,
                                      int height, int depth, TextureFormat format, int mipCount,
                                      uint32_t uploadFlags)
{
    CLIENT_DIRECT(kGfxCmd_UploadTexture3D, UploadTexture3D(texture, data, dataSize, width, height, depth,
                                                           format, mipCount, uploadFlags));
    CommandScope command(*this, kGfxCmd_UploadTexture3D);
    for (std::int32_t value :
         {texture, dataSize, width, height, depth, format, mipCount, std::int32_t(uploadFlags)})
        Write<std::int32_t>(value);
    WriteBufferData(data, std::max(dataSize, 0), (uploadFlags & kUploadTextureDataByReference) != 0);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    CLIENT_DIRECT(kGfxCmd_DeleteTexture, DeleteTexture(texture));
    CommandScope command(*this, kGfxCmd_DeleteTexture);
    // Not published by itself: the deletion reaches the worker with the next publish, behind the
    // commands that used the texture.
    Write<std::int32_t>(texture);
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height,
                                                       TextureFormat format, int mipCount,
                                                       TextureColorSpace colorSpace)
{
    if (!Serializes(kGfxCmd_CreateSparseTexture))
        return m_RealDevice != nullptr
                   ? m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace)
                   : SparseTextureInfo();
    SparseTextureInfo result;
    {
        // The scope sits in a block of its own so that its end, and with it the wait of a threaded
        // client, comes before the return. The worker writes through the address of the local
        // result, which would be invalid after the method has returned.
        CommandScope command(*this, kGfxCmd_CreateSparseTexture);
        for (std::int32_t value : {texture, width, height, format, mipCount, colorSpace})
            Write<std::int32_t>(value);
        WriteAddress(&result);
    }
    return result;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip,
                                              const uint8_t* data, int dataSize, int rowBytes)
{
    CLIENT_DIRECT(kGfxCmd_UploadSparseTextureTile,
                  UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowBytes));
    // Null data or a size that is not positive becomes a written size of 0, and no payload
    // follows. The reader can tell the two cases apart by the size alone.
    const bool withData = data != nullptr && dataSize > 0;
    CommandScope command(*this, kGfxCmd_UploadSparseTextureTile);
    for (std::int32_t value : {texture, tileX, tileY, mip, withData ? dataSize : 0, rowBytes})
        Write<std::int32_t>(value);
    if (withData)
        WriteBufferData(data, dataSize, false);
}

// ---------------------------------------------------------------------------------------
// Frames, presents, fences, contexts

GfxPresentMode GfxDeviceClient::GetPresentMode()
{
    // A threaded client reports a mode of its own, whatever the real device would say, since
    // presenting happens on the worker.
    if (m_Threaded)
        return kGfxPresentThreadedClient;
    return m_RealDevice != nullptr ? m_RealDevice->GetPresentMode() : kGfxPresentDirect;
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serialize && m_Threaded)
    {
        IVRDevice* vr = GetIVRDevice();
        // Holds the client back until the worker has signalled the earlier present, so that this
        // thread does not run further and further ahead. A VR device that paces the frames itself
        // takes over this role, and the wait is skipped.
        if (m_PresentPending && (vr == nullptr || !vr->PacesFrames()))
        {
            m_Worker->WaitForSemaphore(GfxDeviceWorker::kPresentSemaphore);
            // The signal has been used up. Clearing the flag lets the next PresentFrame ask for a
            // new one.
            m_PresentPending = false;
        }
    }
    if (Serializes(kGfxCmd_BeginFrame))
    {
        CommandScope command(*this, kGfxCmd_BeginFrame);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->BeginFrame();
    // The frame number is read from the real device without waiting, so in threaded mode it need
    // not include the command just written.
    if (m_RealDevice != nullptr)
        m_CurrentBufferedFrame = m_RealDevice->GetCurrentBufferedFrame();
}

void GfxDeviceClient::EndFrame()
{
    // An end without a matching begin is ignored. HandleInvalidState relies on the same flag to
    // close a frame and open it again.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    CLIENT_DIRECT(kGfxCmd_EndFrame, EndFrame());
    CommandScope command(*this, kGfxCmd_EndFrame);
}

// Presents the back buffer, or a given target when one is passed. In threaded mode the call
// returns without waiting; the next BeginFrame does the waiting.
void GfxDeviceClient::PresentFrame(void* target)
{
    m_ClientBackBufferColor->loadAction = 0;
    m_ClientBackBufferDepth->loadAction = 0;
    ++m_PresentCount;
    // A signal is requested only if none is outstanding. Two presents without a BeginFrame between
    // them send 1 and then 0 in the lowest bit, so the worker signals once for the one wait that
    // follows. A signal per present would leave one over and let a later BeginFrame pass too
    // early.
    const bool signalPresent = !m_PresentPending;
    m_PresentPending = true;
    if (!Serializes(kGfxCmd_PresentFrame))
    {
        // A direct call has no worker to signal, so nothing may stay pending; a flag left set
        // would make a later wait depend on a signal that is not coming.
        m_PresentPending = false;
        if (m_RealDevice != nullptr)
        {
            if (target != nullptr)
                m_RealDevice->PresentFrame(target);
            else
                m_RealDevice->PresentBackBuffer();
        }
        return;
    }
    CommandScope command(*this, kGfxCmd_PresentFrame);
    // Bit 0 asks for the signal, bit 8 says that a target address follows the counter. A first
    // present to a target gives 0x101, and a repeated present of the back buffer gives 0.
    const std::uint32_t flags = (signalPresent ? 1u : 0u) | (target != nullptr ? 0x100u : 0u);
    Write<std::uint32_t>(flags);
    Write<std::uint32_t>(m_PresentCount);
    if (target != nullptr)
        WriteAddress(target);
}

// Threaded, the worker owns the real buffers: it maps them, schedules the jobs and, when the
// fence ends there, waits for the jobs before unmapping. The caller's data blocks are filled
// on the worker and must stay untouched until the fence has ended. Without a worker the
// client's own buffers are mapped here. The dynamic path is not forwarded: its chunk comes
// from the client's dynamic geometry buffer, through which the caller draws it.
void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc* function, GeometryJobInstruction* instructions,
                                           int count)
{
    // When the command does not travel, or there is nothing to schedule, the base class handles
    // the call with the client's own buffers.
    if (!Serializes(kGfxCmd_ScheduleGeometryJobs) || function == nullptr || instructions == nullptr ||
        count <= 0)
    {
        GfxDevice::ScheduleGeometryJobs(function, instructions, count);
        return;
    }
    CommandScope command(*this, kGfxCmd_ScheduleGeometryJobs);
    // Function address and count take 12 bytes, and each instruction adds 4 + 3 * 8 + 8 + 2 * 4 +
    // 8 + 2 * 4 = 60. Two instructions make a record of 132 bytes behind the id. The instructions
    // are copied, so the caller's array may go away, unlike the data blocks they point to.
    WriteAddress(reinterpret_cast<const void*>(function));
    Write<std::uint32_t>(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        Write<std::uint32_t>(instruction.fence);
        WriteAddress(instruction.data);
        WriteAddress(instruction.dependsOn.id.group);
        Write<std::uint64_t>(instruction.dependsOn.id.version);
        WriteAddress(instruction.vertexBuffer);
        Write<std::uint32_t>(instruction.vertexOffset);
        Write<std::uint32_t>(instruction.vertexSize);
        WriteAddress(instruction.indexBuffer);
        Write<std::uint32_t>(instruction.firstIndex);
        Write<std::uint32_t>(instruction.indexCount);
    }
}

void GfxDeviceClient::EndGeometryJob(GeometryJobFence fence)
{
    // The client's fence list and its dynamic-path work, then the worker's mapped work.
    GfxDevice::EndGeometryJob(fence);
    if (!Serializes(kGfxCmd_EndGeometryJob))
        return;
    CommandScope command(*this, kGfxCmd_EndGeometryJob);
    Write<std::uint32_t>(fence);
}

void GfxDeviceClient::EndGeometryJobFrame()
{
    // The client's part is finished in both modes; the command then lets the worker close the
    // frame for the jobs it scheduled.
    GfxDevice::EndGeometryJobFrame();
    if (!Serializes(kGfxCmd_EndGeometryJobFrame))
        return;
    CommandScope command(*this, kGfxCmd_EndGeometryJobFrame);
}

void GfxDeviceClient::EndDynamicVBOFrame()
{
    CLIENT_DIRECT(kGfxCmd_EndDynamicVBOFrame, EndDynamicVBOFrame());
    CommandScope command(*this, kGfxCmd_EndDynamicVBOFrame);
}

bool GfxDeviceClient::IsValidState()
{
    // Without a real device the state counts as valid. HandleInvalidState depends on that: it
    // returns early in this case and may use the device pointer further down without a test.
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

void GfxDeviceClient::MarkBuffersLost(bool all)
{
    // Both walks call each buffer's lost-device reset, which marks a client buffer lost.
    if (all)
        ReloadAllBuffers();
    else
        UnloadAllBuffers();
}

// Brings a lost device back: mark the buffers lost, have the resources reloaded, close an open
// frame, let the real device recover on this thread and open the frame again. No command is
// written for the recovery itself, as the context is taken over from the worker and the device is
// called directly. True when the device is usable.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // On OpenGL ES and OpenGL core the second walk is made as well, so that buffers the first one
    // does not cover are marked too.
    const bool allBuffers = m_Renderer == kGfxRendererOpenGLES20 || m_Renderer == kGfxRendererOpenGLES3x ||
                            m_Renderer == kGfxRendererOpenGLCore;
    MarkBuffersLost(false);
    if (allBuffers)
        MarkBuffersLost(true);
    ReloadGfxDeviceResources(1);
    const bool wasInsideFrame = m_InsideFrame;
    // The frame is closed before the context changes hands, because BeginFrame and EndFrame travel
    // as commands in threaded mode and have to stay paired around the recovery.
    if (wasInsideFrame)
        EndFrame();
    AcquireContext();
    const bool result = m_RealDevice->HandleInvalidState();
    ReleaseContext();
    // The frame is reopened only after a successful recovery. After a failure the frame stays
    // closed, and a later EndFrame is ignored.
    if (result && wasInsideFrame)
        BeginFrame();
    return result;
}

void GfxDeviceClient::ReleaseResourcesForReset()
{
    // The client's buffers are marked first, so that they are known to need new contents once the
    // device has dropped its resources.
    MarkBuffersLost(false);
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseResourcesForReset();
}

void GfxDeviceClient::FinishRendering()
{
    CLIENT_DIRECT(kGfxCmd_FinishRendering, FinishRendering());
    // The command has the publish and wait flags. On a threaded client the end of this scope
    // therefore blocks until the worker has worked through everything before it and has finished
    // rendering.
    CommandScope command(*this, kGfxCmd_FinishRendering);
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    {
        // The command is complete and published before the counter moves on, so the number
        // returned belongs to a fence that is already in the stream.
        CommandScope command(*this, kGfxCmd_InsertCPUFence);
    }
    return static_cast<std::uint32_t>(++m_CPUFence);
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    // The number the next InsertCPUFence will return. A caller can note it before the work it
    // belongs to has been written, but has to insert the fence before waiting on it.
    return m_Threaded ? static_cast<std::uint32_t>(m_CPUFence + 1) : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps the comparison right when the 32-bit counter wraps. With the
    // counter at 3, fence 5 gives 2 and is refused because it has not been inserted. With the
    // counter at 1 after a wrap, fence 0xFFFFFFFF gives -2 and is accepted as older. A refused
    // fence returns at once, since waiting for it might not end.
    if (static_cast<std::int32_t>(fence - static_cast<std::uint32_t>(m_CPUFence)) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

// Moves the graphics context from the worker to the calling thread, so that real-device methods
// can be called here directly. Calls may be nested: the outermost pair does the work. The command
// waits, so each real hand-over costs a round trip to the worker. Must be paired with
// ReleaseContext.
void GfxDeviceClient::AcquireContext()
{
    if (!m_Threaded)
        return;
    // Two nested acquires followed by two releases take the counter through 1, 2, 1, 0. Commands
    // are sent at the first and the last step only.
    if (m_ContextOwnership++ > 0)
        return;
    // The hand-over travels on the live stream even while a recording is open.
    ThreadedStreamBuffer* current = m_CurrentStream;
    m_CurrentStream = m_Contexts[0].stream;
    {
        CommandScope command(*this, kGfxCmd_AcquireContext);
    }
    m_CurrentStream = current;
    if (m_RealDevice != nullptr)
    {
        // Comes after the scope has ended and the worker has answered. A graphics context can be
        // current on one thread at a time, so taking it earlier would clash with the worker.
        m_RealDevice->AcquireContext();
        SetRealGfxDeviceThreadOwnership();
    }
}

void GfxDeviceClient::ReleaseContext()
{
    // A release without a matching acquire is ignored, so the counter does not fall below zero.
    if (!m_Threaded || m_ContextOwnership <= 0)
        return;
    if (--m_ContextOwnership > 0)
        return;
    // The reverse order of AcquireContext: this thread lets go of the context first, and then the
    // worker is told to go on. With the steps swapped the worker might reach for a context that is
    // still held here.
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseContext();
    ThreadedStreamBuffer* current = m_CurrentStream;
    m_CurrentStream = m_Contexts[0].stream;
    {
        CommandScope command(*this, kGfxCmd_ReleaseContext);
    }
    m_CurrentStream = current;
}

// ---------------------------------------------------------------------------------------
// Immediate mode, read-backs

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    CLIENT_DIRECT(kGfxCmd_ImmediateVertex, ImmediateVertex(x, y, z));
    CommandScope command(*this, kGfxCmd_ImmediateVertex);
    // The comma operator evaluates from left to right, so the components reach the stream in the
    // order x, y, z. As arguments of one function call they would have no fixed order.
    Write(x), Write(y), Write(z);
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    CLIENT_DIRECT(kGfxCmd_ImmediateNormal, ImmediateNormal(x, y, z));
    CommandScope command(*this, kGfxCmd_ImmediateNormal);
    Write(x), Write(y), Write(z);
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    CLIENT_DIRECT(kGfxCmd_ImmediateColor, ImmediateColor(r, g, b, a));
    CommandScope command(*this, kGfxCmd_ImmediateColor);
    Write(r), Write(g), Write(b), Write(a);
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    CLIENT_DIRECT(kGfxCmd_ImmediateTexCoordAll, ImmediateTexCoordAll(x, y, z));
    CommandScope command(*this, kGfxCmd_ImmediateTexCoordAll);
    Write(x), Write(y), Write(z);
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    CLIENT_DIRECT(kGfxCmd_ImmediateTexCoord, ImmediateTexCoord(unit, x, y, z));
    CommandScope command(*this, kGfxCmd_ImmediateTexCoord);
    Write<std::int32_t>(unit);
    Write(x), Write(y), Write(z);
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    CLIENT_DIRECT(kGfxCmd_ImmediateBegin, ImmediateBegin(type, channels));
    CommandScope command(*this, kGfxCmd_ImmediateBegin);
    Write<std::int32_t>(type);
    // Marks whether the 36 bytes of channel assignments follow. With them the record is 4 + 4 + 36
    // = 44 bytes behind the id, without them 8.
    Write<std::uint8_t>(channels != nullptr ? 1 : 0);
    if (channels != nullptr)
        GfxStreamWriteBytes(*m_CurrentStream, channels, kGfxChannelAssignsSize);
}

void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    CLIENT_DIRECT(kGfxCmd_ImmediateEnd, ImmediateEnd());
    CommandScope command(*this, kGfxCmd_ImmediateEnd);
}

// Reads pixels back into the caller's memory and reports success. The pixel buffer and the result
// travel by address, which works because the command waits: both are filled in before the method
// returns.
bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (!Serializes(kGfxCmd_CaptureScreenshot))
        return m_RealDevice != nullptr &&
               m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32);
    // Stays false unless the worker writes to it, so a command that is not carried out reads as a
    // failure.
    bool result = false;
    {
        CommandScope command(*this, kGfxCmd_CaptureScreenshot);
        for (std::int32_t value : {left, bottom, width, height})
            Write<std::int32_t>(value);
        WriteAddress(rgba32);
        WriteAddress(&result);
    }
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                                    int destX, int destY)
{
    if (!Serializes(kGfxCmd_ReadbackImage))
        return m_RealDevice != nullptr &&
               m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY);
    bool result = false;
    {
        CommandScope command(*this, kGfxCmd_ReadbackImage);
        // The image is passed by address too, so the worker writes into the caller's pixels. The
        // caller must not touch them from another thread during the call.
        WriteAddress(&image);
        for (std::int32_t value : {left, bottom, width, height, destX, destY})
            Write<std::int32_t>(value);
        WriteAddress(&result);
    }
    return result;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x,
                                            int y, int width, int height)
{
    CLIENT_DIRECT(kGfxCmd_GrabIntoRenderTexture,
                  GrabIntoRenderTexture(GetRealSurface(color.object), GetRealSurface(depth.object), x, y,
                                        width, height));
    CommandScope command(*this, kGfxCmd_GrabIntoRenderTexture);
    WriteAddress(color.object);
    WriteAddress(depth.object);
    for (std::int32_t value : {x, y, width, height})
        Write<std::int32_t>(value);
}

void GfxDeviceClient::BeforeDrawCall()
{
    // Surface contents are not tracked on this build (no load/store actions to honour).
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    CLIENT_DIRECT(kGfxCmd_SetActiveContext, SetActiveContext(context));
    CommandScope command(*this, kGfxCmd_SetActiveContext);
    // The command waits, so on a threaded client the new context is in place when the method
    // returns.
    WriteAddress(context);
}

// ---------------------------------------------------------------------------------------
// Statistics

void GfxDeviceClient::ResetFrameStats()
{
    // The client and the device each keep statistics of their own. The base call handles the
    // client's set, and the direct call or the command handles the device's. The other statistics
    // methods below are built the same way.
    GfxDevice::ResetFrameStats();
    CLIENT_DIRECT(kGfxCmd_ResetFrameStats, ResetFrameStats());
    CommandScope command(*this, kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    m_ClientBackBufferColor->loadAction = 0;
    m_ClientBackBufferDepth->loadAction = 0;
    GfxDevice::BeginFrameStats();
    // Notes how long the writer has waited for the stream so far. EndFrameStats subtracts this
    // from the later reading to get the share of this frame. Without a stream there is nothing to
    // wait for, and the value is 0.
    m_WriterWaitAtBegin = m_CurrentStream != nullptr ? m_CurrentStream->GetTotalWriterWaitSeconds() : 0.0;
    CLIENT_DIRECT(kGfxCmd_BeginFrameStats, BeginFrameStats());
    CommandScope command(*this, kGfxCmd_BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    // Time spent waiting for the worker is not counted as the client's own work. If the base call
    // leaves a frame time of 16 ms and the waiting total rose by 4 ms during the frame, 12 ms
    // remain. The base call has to come first, because this corrects the time it leaves behind.
    if (m_CurrentStream != nullptr)
        m_Stats.frameTime -= m_CurrentStream->GetTotalWriterWaitSeconds() - m_WriterWaitAtBegin;
    CLIENT_DIRECT(kGfxCmd_EndFrameStats, EndFrameStats());
    CommandScope command(*this, kGfxCmd_EndFrameStats);
}

void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    CLIENT_DIRECT(kGfxCmd_SaveFrameStats, SaveFrameStats());
    CommandScope command(*this, kGfxCmd_SaveFrameStats);
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    CLIENT_DIRECT(kGfxCmd_RestoreFrameStats, RestoreFrameStats());
    CommandScope command(*this, kGfxCmd_RestoreFrameStats);
}

void GfxDeviceClient::SynchronizeFrameStats()
{
    if (!m_Threaded)
    {
        // Without a thread the counters can be read straight from the real device.
        if (m_RealDevice != nullptr)
            m_Stats.CopyFrameCounters(m_RealDevice->GetFrameStats());
        return;
    }
    // Takes the figures the worker has ready now; the command below is written afterwards and asks
    // for the next set. The numbers therefore lag behind the commands, and in return this thread
    // does not have to wait.
    if (m_Worker != nullptr)
        m_Worker->GetFrameStats(m_Stats);
    CommandScope command(*this, kGfxCmd_SynchronizeFrameStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    CLIENT_DIRECT(kGfxCmd_SetGlobalDepthBias, SetGlobalDepthBias(bias, slopeBias));
    CommandScope command(*this, kGfxCmd_SetGlobalDepthBias);
    Write(bias);
    Write(slopeBias);
}

// ---------------------------------------------------------------------------------------
// Debug names

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    CLIENT_DIRECT(kGfxCmd_SetTextureName, SetTextureName(texture, name));
    CommandScope command(*this, kGfxCmd_SetTextureName);
    Write<std::int32_t>(texture);
    // The text is copied into the stream, so the caller's string may be temporary. The name abc is
    // written as length 4 and then four bytes with the closing zero, 8 bytes together. A null name
    // becomes an empty string and also takes 8 bytes after padding.
    GfxStreamWriteString(*m_CurrentStream, name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    // Direct mode names the real surface behind the mirror. In the stream the mirror's address
    // goes ahead of the text, so that the fixed part can be read before the part of varying
    // length.
    CLIENT_DIRECT(kGfxCmd_SetRenderSurfaceName, SetRenderSurfaceName(GetRealSurface(surface).object, name));
    CommandScope command(*this, kGfxCmd_SetRenderSurfaceName);
    WriteAddress(surface);
    GfxStreamWriteString(*m_CurrentStream, name);
}

void GfxDeviceClient::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    CLIENT_DIRECT(kGfxCmd_SetVertexBufferName, SetVertexBufferName(GetRealVertexBuffer(buffer), name));
    CommandScope command(*this, kGfxCmd_SetVertexBufferName);
    WriteAddress(buffer);
    GfxStreamWriteString(*m_CurrentStream, name);
}

void GfxDeviceClient::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    CLIENT_DIRECT(kGfxCmd_SetIndexBufferName, SetIndexBufferName(GetRealIndexBuffer(buffer), name));
    CommandScope command(*this, kGfxCmd_SetIndexBufferName);
    WriteAddress(buffer);
    GfxStreamWriteString(*m_CurrentStream, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    CLIENT_DIRECT(kGfxCmd_SetGpuProgramName, SetGpuProgramName(program, name));
    CommandScope command(*this, kGfxCmd_SetGpuProgramName);
    WriteAddress(program);
    GfxStreamWriteString(*m_CurrentStream, name);
}

// ---------------------------------------------------------------------------------------
// Forwarded, bracketed and plug-in operations

void GfxDeviceClient::Flush()
{
    // Works on the live stream even while a recording is current, and writes no command of its
    // own.
    if (m_Threaded && m_Contexts[0].stream != nullptr)
        m_Contexts[0].stream->WakeReader();
}

RenderTextureFormat GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

RenderTextureFormat GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat()
                                   : GfxDevice::GetDefaultHDRRTFormat();
}

int GfxDeviceClient::GetBufferedFrameCount()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetBufferedFrameCount()
                                   : GfxDevice::GetBufferedFrameCount();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    if (m_RealDevice == nullptr)
        return nullptr;
    // The pointer is fetched on this thread, so the context is taken over for the call. In
    // threaded mode that means two commands with a wait each, which makes this too costly for
    // frequent use. GetNativeTexturePointer below works the same way.
    AcquireContext();
    void* result = m_RealDevice->GetNativeGfxDevice();
    ReleaseContext();
    return result;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    if (m_RealDevice == nullptr)
        return nullptr;
    AcquireContext();
    void* result = m_RealDevice->GetNativeTexturePointer(texture);
    ReleaseContext();
    return result;
}

void GfxDeviceClient::IssuePluginEvent(int eventId)
{
    // The event travels in the stream, so the plug-in is called in order with the draws around it,
    // on the thread that executes the commands.
    CLIENT_DIRECT(kGfxCmd_IssuePluginEvent, IssuePluginEvent(eventId));
    CommandScope command(*this, kGfxCmd_IssuePluginEvent);
    Write<std::int32_t>(eventId);
}

void GfxDeviceClient::IssuePluginEventCallback(GfxPluginRenderEventFunc callback, int eventId)
{
    CLIENT_DIRECT(kGfxCmd_IssuePluginEventCallback, IssuePluginEventCallback(callback, eventId));
    CommandScope command(*this, kGfxCmd_IssuePluginEventCallback);
    // The function pointer is copied byte for byte like other items, so the plug-in's code has to
    // stay loaded until the worker has made the call.
    Write(callback);
    Write<std::int32_t>(eventId);
}

// ---------------------------------------------------------------------------------------
// Compute

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    CLIENT_DIRECT(kGfxCmd_SetComputeBufferData, SetComputeBufferData(buffer, data, size));
    CommandScope command(*this, kGfxCmd_SetComputeBufferData);
    Write<std::int32_t>(buffer);
    Write<std::uint32_t>(static_cast<std::uint32_t>(size));
    // Sent in chunks whatever its size, without the choices made in WriteBufferData, and the
    // reader has to take it out in the same way. The caller's data has been copied when the call
    // returns.
    m_CurrentStream->WriteStreamingData(data, static_cast<std::uint32_t>(size), kChunkAlignment,
                                        kPayloadChunkSize);
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t size)
{
    CLIENT_DIRECT(kGfxCmd_GetComputeBufferData, GetComputeBufferData(buffer, dest, size));
    CommandScope command(*this, kGfxCmd_GetComputeBufferData);
    Write<std::int32_t>(buffer);
    Write<std::uint32_t>(static_cast<std::uint32_t>(size));
    // The destination travels by address. The command waits, so on a threaded client the memory is
    // filled in when the method returns, at the price of a stall.
    WriteAddress(dest);
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                             uint32_t destinationOffset)
{
    CLIENT_DIRECT(kGfxCmd_CopyComputeBufferCount,
                  CopyComputeBufferCount(source, destination, destinationOffset));
    CommandScope command(*this, kGfxCmd_CopyComputeBufferCount);
    Write<std::int32_t>(source);
    Write<std::int32_t>(destination);
    Write<std::uint32_t>(destinationOffset);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // Remembered on the client in both modes; ClearRandomWriteTargets takes it back. The flag
    // covers textures and buffers together and does not say which index is in use.
    m_HasRandomWriteTarget = true;
    CLIENT_DIRECT(kGfxCmd_SetRandomWriteTargetTexture, SetRandomWriteTargetTexture(index, texture));
    CommandScope command(*this, kGfxCmd_SetRandomWriteTargetTexture);
    Write<std::int32_t>(index);
    Write<std::int32_t>(texture);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_HasRandomWriteTarget = true;
    CLIENT_DIRECT(kGfxCmd_SetRandomWriteTargetBuffer, SetRandomWriteTargetBuffer(index, buffer));
    CommandScope command(*this, kGfxCmd_SetRandomWriteTargetBuffer);
    Write<std::int32_t>(index);
    Write<std::int32_t>(buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_HasRandomWriteTarget = false;
    CLIENT_DIRECT(kGfxCmd_ClearRandomWriteTargets, ClearRandomWriteTargets());
    CommandScope command(*this, kGfxCmd_ClearRandomWriteTargets);
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    // The handle given to the caller wraps this cell, not the real program. The program is filled
    // into the cell later in serialized mode, so dispatches can be written before the worker has
    // created it.
    ClientComputeProgram* cell =
        new (kMemGfxThread, false, alignof(ClientComputeProgram), __FILE__, __LINE__) ClientComputeProgram();
    ComputeProgramHandle handle;
    handle.object = cell;
    if (!Serializes(kGfxCmd_CreateComputeProgram))
    {
        if (m_RealDevice != nullptr)
            cell->realProgram = m_RealDevice->CreateComputeProgram(code, codeSize);
        return handle;
    }
    CommandScope command(*this, kGfxCmd_CreateComputeProgram);
    WriteAddress(cell);
    // The code size goes ahead of the chunks so that the reader can tell how much to collect. The
    // code is copied and need not outlive the call.
    Write<std::uint32_t>(static_cast<std::uint32_t>(codeSize));
    m_CurrentStream->WriteStreamingData(code, static_cast<std::uint32_t>(codeSize), kChunkAlignment,
                                        kPayloadChunkSize);
    return handle;
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ClientComputeProgram* cell = static_cast<ClientComputeProgram*>(program.object);
    if (cell == nullptr)
        return;
    // Cleared in the caller's handle before anything else, so a second destroy finds null and
    // returns.
    program.object = nullptr;
    if (Serializes(kGfxCmd_DestroyComputeProgram))
    {
        // The cell stays allocated here because dispatches that are still in the stream may name
        // it. In direct mode it is deleted below together with the real program.
        CommandScope command(*this, kGfxCmd_DestroyComputeProgram);
        WriteAddress(cell);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DestroyComputeProgram(cell->realProgram);
    delete_internal(cell, kMemGfxThread);
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelLists& kernel,
                                                     std::vector<ComputeProgramParameter>* valueParams,
                                                     std::vector<ComputeConstantBufferInfo>* constantBuffers,
                                                     bool preserveExisting)
{
    ClientComputeProgram* cell = static_cast<ClientComputeProgram*>(program.object);
    if (cell == nullptr)
        return;
    if (!Serializes(kGfxCmd_ResolveComputeProgramResources))
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ResolveComputeProgramResources(cell->realProgram, kernel, valueParams,
                                                         constantBuffers, preserveExisting);
        return;
    }
    // The caller waits, so its kernel lists and parameter blocks travel by address.
    CommandScope command(*this, kGfxCmd_ResolveComputeProgramResources);
    WriteAddress(cell);
    WriteAddress(&kernel);
    WriteAddress(valueParams);
    WriteAddress(constantBuffers);
    // One byte of value, padded to 4 like other small items.
    Write<std::uint8_t>(preserveExisting ? 1 : 0);
}

void GfxDeviceClient::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                                   ConstantBufferHandle* outBuffers)
{
    // The limit keeps the local array of real handles below large enough. Output entries beyond it
    // are left as the caller passed them.
    count = std::min(count, kMaxComputeConstantBuffers);
    std::vector<ClientConstantBuffer*> cells(count);
    for (unsigned i = 0; i < count; ++i)
    {
        cells[i] = new (kMemGfxThread, false, alignof(ClientConstantBuffer), __FILE__, __LINE__)
            ClientConstantBuffer();
        // The size is kept in the cell and not written to the command, so the reader can take it
        // from there.
        cells[i]->requestedSize = sizes[i];
        outBuffers[i].object = cells[i];
    }
    if (!Serializes(kGfxCmd_CreateComputeConstantBuffers))
    {
        if (m_RealDevice == nullptr)
            return;
        // The real device fills this array, and the results are then moved into the cells the
        // caller already holds.
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
        for (unsigned i = 0; i < count; ++i)
            cells[i]->realBuffer = real[i];
        return;
    }
    CommandScope command(*this, kGfxCmd_CreateComputeConstantBuffers);
    Write<std::uint32_t>(count);
    for (ClientConstantBuffer* cell : cells)
        WriteAddress(cell);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    count = std::min(count, kMaxComputeConstantBuffers);
    if (!Serializes(kGfxCmd_DestroyComputeConstantBuffers))
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        for (unsigned i = 0; i < count; ++i)
        {
            ClientConstantBuffer* cell = static_cast<ClientConstantBuffer*>(buffers[i].object);
            if (cell != nullptr)
            {
                // The real handle is copied out before its cell is deleted, since the device call
                // that needs it comes after the loop. A null entry is skipped and leaves its
                // handle in the default state.
                real[i] = cell->realBuffer;
                delete_internal(cell, kMemGfxThread);
            }
        }
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyComputeConstantBuffers(count, real);
    }
    else
    {
        // The addresses are written for empty entries too, as null, so that the count and the
        // number of addresses agree. The cells themselves are not deleted on this path.
        CommandScope command(*this, kGfxCmd_DestroyComputeConstantBuffers);
        Write<std::uint32_t>(count);
        for (unsigned i = 0; i < count; ++i)
            WriteAddress(buffers[i].object);
    }
    // The caller's handles are cleared in both modes, which makes a second destroy of the same
    // array find nothing to free.
    for (unsigned i = 0; i < count; ++i)
        buffers[i].object = nullptr;
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    CLIENT_DIRECT(kGfxCmd_CreateComputeBuffer, CreateComputeBuffer(buffer, count, stride, flags));
    CommandScope command(*this, kGfxCmd_CreateComputeBuffer);
    Write<std::int32_t>(buffer);
    // Count and stride are narrowed to 32 bits for the stream, so each has to be below
    // 4,294,967,296.
    Write<std::uint32_t>(static_cast<std::uint32_t>(count));
    Write<std::uint32_t>(static_cast<std::uint32_t>(stride));
    Write<std::uint32_t>(flags);
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID buffer)
{
    // Id 0 is treated as no buffer and returns before either path.
    if (buffer == 0)
        return;
    CLIENT_DIRECT(kGfxCmd_DestroyComputeBuffer, DestroyComputeBuffer(buffer));
    CommandScope command(*this, kGfxCmd_DestroyComputeBuffer);
    Write<std::int32_t>(buffer);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers,
                                                   uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                   const uint32_t* sizes, const uint32_t* offsets,
                                                   const int* bindPoints)
{
    count = std::min(count, kMaxComputeConstantBuffers);
    // With no buffers there is nothing to update, and the data is not sent either.
    if (count == 0)
        return;
    if (!Serializes(kGfxCmd_UpdateComputeConstantBuffers))
    {
        if (m_RealDevice == nullptr)
            return;
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        // An entry without a cell leaves its handle in the default state, so positions in the
        // array still match the sizes, offsets and bind points.
        for (unsigned i = 0; i < count; ++i)
            if (ClientConstantBuffer* cell = static_cast<ClientConstantBuffer*>(buffers[i].object))
                real[i] = cell->realBuffer;
        m_RealDevice->UpdateComputeConstantBuffers(count, real, dirtyMask, dataSize, data, sizes, offsets,
                                                   bindPoints);
        return;
    }
    CommandScope command(*this, kGfxCmd_UpdateComputeConstantBuffers);
    Write<std::uint32_t>(count);
    Write<std::uint32_t>(dirtyMask);
    for (unsigned i = 0; i < count; ++i)
    {
        // Each buffer takes 8 + 4 + 4 + 4 = 20 bytes. With two buffers the part ahead of the data
        // is 4 + 4 + 40 + 4 = 52 bytes behind the id.
        WriteAddress(buffers[i].object);
        Write<std::uint32_t>(sizes[i]);
        Write<std::uint32_t>(offsets[i]);
        Write<std::int32_t>(bindPoints[i]);
    }
    Write<std::uint32_t>(static_cast<std::uint32_t>(dataSize));
    // One data block serves all the buffers; the offsets written above say where each one starts
    // in it.
    m_CurrentStream->WriteStreamingData(data, static_cast<std::uint32_t>(dataSize), kChunkAlignment,
                                        kPayloadChunkSize);
}

void GfxDeviceClient::UpdateComputeResources(
    unsigned textureCount, const TextureID* textures, const TextureDimension* textureDimensions,
    const int* textureUnits, unsigned samplerCount, const unsigned* samplers, unsigned inputBufferCount,
    const ComputeBufferID* inputBuffers, const int* inputBindPoints, const int* inputCounterBindPoints,
    unsigned outputCount, const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
    const TextureDimension* outputDimensions, const uint32_t* outputBindPoints, const uint32_t* outputFlags)
{
    CLIENT_DIRECT(kGfxCmd_UpdateComputeResources,
                  UpdateComputeResources(textureCount, textures, textureDimensions, textureUnits,
                                         samplerCount, samplers, inputBufferCount, inputBuffers,
                                         inputBindPoints, inputCounterBindPoints, outputCount, outputBuffers,
                                         outputTextures, outputDimensions, outputBindPoints, outputFlags));
    // The limits apply to the serialized form only, because the direct call above has already
    // returned. They come before the counts are written, so each count equals the number of
    // entries that follow.
    textureCount = std::min(textureCount, kMaxComputeResources);
    samplerCount = std::min(samplerCount, kMaxComputeResources);
    inputBufferCount = std::min(inputBufferCount, kMaxComputeResources);
    outputCount = std::min(outputCount, kMaxComputeResources);
    CommandScope command(*this, kGfxCmd_UpdateComputeResources);
    // Four groups, each led by its count. Entries take 12 bytes for a texture, 4 for a sampler, 16
    // for an input buffer and 24 for an output. One of each makes 4 * 4 + 12 + 4 + 16 + 24 = 72
    // bytes behind the id.
    Write<std::uint32_t>(textureCount);
    for (unsigned i = 0; i < textureCount; ++i)
    {
        Write<std::int32_t>(textures[i]);
        Write<std::int32_t>(textureDimensions[i]);
        Write<std::int32_t>(textureUnits[i]);
    }
    Write<std::uint32_t>(samplerCount);
    for (unsigned i = 0; i < samplerCount; ++i)
        Write<std::uint32_t>(samplers[i]);
    Write<std::uint32_t>(inputBufferCount);
    for (unsigned i = 0; i < inputBufferCount; ++i)
    {
        Write<std::int32_t>(inputBindPoints[i]);
        Write<std::int32_t>(inputCounterBindPoints[i]);
        // Buffer ids are widened to 64 bits in this record, unlike in the other compute commands.
        // The reader has to use the same width, or it loses its place from here on.
        Write<std::int64_t>(inputBuffers[i]);
    }
    Write<std::uint32_t>(outputCount);
    for (unsigned i = 0; i < outputCount; ++i)
    {
        Write<std::int32_t>(outputTextures[i]);
        Write<std::int32_t>(outputDimensions[i]);
        Write<std::uint32_t>(outputBindPoints[i]);
        Write<std::uint32_t>(outputFlags[i]);
        Write<std::int64_t>(outputBuffers[i]);
    }
}

void GfxDeviceClient::ReleaseComputeResource(ComputeBufferHandle* resource)
{
    if (resource == nullptr)
        return;
    CLIENT_DIRECT(kGfxCmd_ReleaseComputeResource, ReleaseComputeResource(resource));
    CommandScope command(*this, kGfxCmd_ReleaseComputeResource);
    WriteAddress(resource);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX,
                                             unsigned threadGroupsY, unsigned threadGroupsZ)
{
    ClientComputeProgram* cell = static_cast<ClientComputeProgram*>(program.object);
    // A program that was destroyed through its handle, or not created, is ignored. The test comes
    // first because the direct path reads the cell.
    if (cell == nullptr)
        return;
    CLIENT_DIRECT(kGfxCmd_DispatchComputeProgram,
                  DispatchComputeProgram(cell->realProgram, threadGroupsX, threadGroupsY, threadGroupsZ));
    CommandScope command(*this, kGfxCmd_DispatchComputeProgram);
    // The cell is written, not the real program, which may not have been created yet when this
    // command is recorded.
    WriteAddress(cell);
    Write<std::uint32_t>(threadGroupsX);
    Write<std::uint32_t>(threadGroupsY);
    Write<std::uint32_t>(threadGroupsZ);
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // No vertex or index buffer is part of the command: the topology and the two counts are the
    // whole draw.
    CLIENT_DIRECT(kGfxCmd_DrawNullGeometry, DrawNullGeometry(topology, vertexCount, instanceCount));
    CommandScope command(*this, kGfxCmd_DrawNullGeometry);
    Write<std::int32_t>(topology);
    Write<std::int32_t>(vertexCount);
    Write<std::int32_t>(instanceCount);
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                               uint32_t argumentsOffset)
{
    CLIENT_DIRECT(kGfxCmd_DrawNullGeometryIndirect,
                  DrawNullGeometryIndirect(topology, buffer, argumentsOffset));
    CommandScope command(*this, kGfxCmd_DrawNullGeometryIndirect);
    Write<std::int32_t>(topology);
    // The draw's arguments are read from the buffer at the given offset, so they need not be known
    // on this thread.
    Write<std::int32_t>(buffer);
    Write<std::uint32_t>(argumentsOffset);
}

// ---------------------------------------------------------------------------------------
// Stereo, VR and displays

void GfxDeviceClient::SetStereoTarget(int eye)
{
    m_StereoTarget = eye;
    CLIENT_DIRECT(kGfxCmd_SetStereoTarget, SetStereoTarget(eye));
    CommandScope command(*this, kGfxCmd_SetStereoTarget);
    Write<std::int32_t>(eye);
}

void GfxDeviceClient::InvokeVRDeviceEvent(int eventId)
{
    CLIENT_DIRECT(kGfxCmd_InvokeVRDeviceEvent, InvokeVRDeviceEvent(eventId));
    CommandScope command(*this, kGfxCmd_InvokeVRDeviceEvent);
    Write<std::int32_t>(eventId);
}

void GfxDeviceClient::InvokeVRDeviceUpdate(int eventId)
{
    CLIENT_DIRECT(kGfxCmd_InvokeVRDeviceUpdate, InvokeVRDeviceUpdate(eventId));
    CommandScope command(*this, kGfxCmd_InvokeVRDeviceUpdate);
    Write<std::int32_t>(eventId);
}

void* GfxDeviceClient::InvokeVRDeviceQuery(int eventId)
{
    if (!Serializes(kGfxCmd_InvokeVRDeviceQuery))
        return m_RealDevice != nullptr ? m_RealDevice->InvokeVRDeviceQuery(eventId) : nullptr;
    // The query travels without a wait: its answer stays on the worker.
    CommandScope command(*this, kGfxCmd_InvokeVRDeviceQuery);
    Write<std::int32_t>(eventId);
    return nullptr;
}

bool GfxDeviceClient::SetRenderTargetDisplay(int display)
{
    if (!Serializes(kGfxCmd_SetRenderTargetDisplay))
        return m_RealDevice != nullptr && m_RealDevice->SetRenderTargetDisplay(display);
    CommandScope command(*this, kGfxCmd_SetRenderTargetDisplay);
    Write<std::int32_t>(display);
    // Says only that the request was written. The method does not wait, so whether the device
    // accepted the display is not reported in serialized mode.
    return true;
}

// ---------------------------------------------------------------------------------------
// Recording

bool GfxDeviceClient::BeginRecording()
{
    // One recording level: a second BeginRecording before EndRecording is refused.
    if (m_RecordingDepth > 0)
        return false;
    // Taken before the current context is switched, because the shader stages are copied from it
    // below.
    const RecordingContext& previous = *m_CurrentContext;
    m_RecordingDepth = 1;
    RecordingContext& context = m_Contexts[1];
    // The recording starts with the stages that are active outside, so IsShaderActive gives the
    // same answers until the recording binds shaders of its own. The other marks start cleared.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        context.stageActive[stage] = previous.stageActive[stage];
    context.unrecordable = false;
    context.shadersSet = false;
    context.stencilRefOnly = 0;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream;
    // The write position returns to the start. EndRecording uses that position as the length of
    // the list, so leftovers of an earlier recording must not be in front.
    m_CurrentStream->ResetGrowable();
    m_IsRecording = true;
    // Turned on for an unthreaded client too, since the commands have to be captured instead of
    // being passed to the real device.
    m_Serialize = true;
    return true;
}

// Closes the recording, turns its bytes into a display list, replays the list once and hands it
// out if it can be used again. False with a null list means that there is nothing to keep, not
// that the drawing was lost: apart from the call without an open recording, the commands have been
// replayed.
bool GfxDeviceClient::EndRecording(GfxDisplayList** outDisplayList,
                                   const ShaderLab::ShaderPassContext& passContext)
{
    // Set first, so that the failing paths leave the caller with null.
    if (outDisplayList != nullptr)
        *outDisplayList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    RecordingContext& context = *m_CurrentContext;
    // The end marker is written straight to the stream, without a scope, and has to be in place
    // before the size is read on the next line.
    GfxStreamWrite<std::uint32_t>(*m_CurrentStream, kGfxCmd_EndDisplayList);
    const std::uint32_t size = std::uint32_t(m_CurrentStream->GetWriterPosition());
    // Copied out, because the context is reset before the decision is made further down.
    const bool unrecordable = context.unrecordable;
    // Built while the stream still holds the bytes and the context its patches, stages and marks;
    // all of them are reset below.
    GfxDisplayList* list = new (kMemGfxDevice, false, alignof(GfxDisplayList), __FILE__, __LINE__)
        GfxDisplayList(this, m_CurrentStream->GetBuffer(), size, context.patches, context.shadersSet,
                       context.stageActive, context.stencilRefOnly);
    // The references to lists called during the recording move to the new list, so they live as
    // long as it does. The explicit clear afterwards gives the moved-from vector a known empty
    // state.
    list->AdoptCalledLists(std::move(context.calledLists));
    context.calledLists.clear();

    // The context is ready for the next recording; its stream and lists keep their memory.
    context.unrecordable = false;
    context.shadersSet = false;
    for (bool& active : context.stageActive)
        active = false;
    context.stencilRefOnly = 0;
    m_CurrentStream->ResetGrowable();
    context.patches.Clear();

    // The recording has to be over before the replay. With the depth still at 1, the call would be
    // written into the recording stream that was just reset.
    --m_RecordingDepth;
    m_IsRecording = m_RecordingDepth != 0;
    // Back to the threading mode: an unthreaded client calls the real device directly again from
    // here on.
    m_Serialize = m_Threaded || m_RecordingDepth != 0;
    m_CurrentContext = &m_Contexts[m_RecordingDepth];
    // The live stream for a threaded client, null for an unthreaded one.
    m_CurrentStream = m_CurrentContext->stream;

    // The commands were only recorded: the frame needs them now.
    list->Call(passContext);
    // A recording with a refused command, or one whose caller wants no list, was good for the one
    // replay above. The caller's pointer stays null in both cases.
    if (unrecordable || outDisplayList == nullptr)
    {
        // Deleted unless the replay still holds it.
        list->Release();
        return false;
    }
    *outDisplayList = list;
    return true;
}

void GfxDeviceClient::WriteDisplayListCall(GfxDisplayList& list, const ShaderLab::PropertySheet* properties)
{
    // A list called within a recording has to outlive the new list. It is noted here; EndRecording
    // hands it on, and the destructor releases it if the recording is not ended.
    if (m_RecordingDepth > 0)
        m_CurrentContext->calledLists.push_back(&list);
    // Not published: the values reach the worker with the next published command.
    CommandScope command(*this, kGfxCmd_CallDisplayList);
    WriteAddress(&list);
    // The changeable values are computed now, from the current properties and built-in parameters,
    // and travel with the call. The recorded bytes themselves are not altered here.
    const GpuProgramParamPatches& patches = list.GetPatches();
    // Values are written kind by kind, and within a kind in the order of the patch list. No
    // offsets or counts accompany them, so the reader has to walk the same lists in the same
    // order.
    for (int kind = 0; kind < GpuProgramParamPatches::kKindCount; ++kind)
        for (const GpuProgramParamPatches::Entry& entry : patches.lists[kind])
            if (void* value = GfxStreamReserve(*m_CurrentStream, GetDisplayListPatchValueSize(kind)))
                ComputeDisplayListPatchValue(kind, entry, properties, m_BuiltinParamValues,
                                             static_cast<std::uint8_t*>(value));
}

void GfxDeviceClient::SetActiveShaderStages(const bool stageActive[kShaderTypeCount])
{
    // Overwrites the flags of the current context without a command. It lets the client's idea of
    // the active stages follow a change that did not come through SetShadersMainThread.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        m_CurrentContext->stageActive[stage] = stageActive[stage];
}

// ---------------------------------------------------------------------------------------
// Creation

GfxDevice* CreateGfxDeviceClient(GfxDeviceRenderer renderer, uint32_t flags)
{
    // Direct mode bypasses the client completely: the caller gets the real device itself, and no
    // stream or worker is made.
    if (flags & kGfxCreateDirect)
        return CreateRealGfxDevice(renderer, (flags & kGfxCreateD3D9Reference) != 0);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    printf_console("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    // Set before the client is constructed, so code that runs during construction already sees the
    // chosen mode.
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    // Plain new: the process-wide device is deleted with delete (DestroyGfxDevice).
    GfxDeviceClient* client = new GfxDeviceClient(flags);
    // The client is returned without a real device on purpose. Without this early return
    // CreateRealDevice would fail for lack of a worker, and the client would be deleted.
    if (flags & kGfxCreateNoRealDevice)
        return client;
    if (!client->CreateRealDevice(renderer, flags))
    {
        // On failure the mode goes back to direct before the client is deleted, so the process is
        // not left in a threading mode with no client behind it. The caller gets null.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        delete client;
        return nullptr;
    }
    return client;
}
