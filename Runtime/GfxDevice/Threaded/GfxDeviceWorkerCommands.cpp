// The worker's side of every command: read the record in the order the client wrote it and
// make the call on the real device, with client objects replaced by their real objects.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/MaterialPropertyRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceStates.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each call of these readers takes one value and moves the stream on, so the order of the calls is
// the layout of the record. C++ leaves the order in which function arguments are evaluated open,
// which is why commands with several fields read them into locals first and make the device call
// afterwards.
inline std::uint32_t U32(ThreadedStreamBuffer& s)
{
    return GfxStreamRead<std::uint32_t>(s);
}
inline std::int32_t I32(ThreadedStreamBuffer& s)
{
    return GfxStreamRead<std::int32_t>(s);
}
inline float F32(ThreadedStreamBuffer& s)
{
    return GfxStreamRead<float>(s);
}
// The stream carries only the address, not the object. Whatever it points to stays in the client's
// memory and has to be alive and unchanged until the worker reaches the command.
template <typename T> inline T* Addr(ThreadedStreamBuffer& s)
{
    return GfxStreamReadAddress<T>(s);
}
// Both constants are passed to every ReadStreamingData call below, which is how compute data and
// compute program code are copied out of the stream.
const std::uint32_t kChunkSize = 4096;
const std::uint32_t kChunkAlignment = 4;
// Reads the steady clock, which never runs backwards when the wall clock is set. Its zero point is
// arbitrary, so only the difference of two results means anything.
double SecondsNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Defines one member function whose parameter is named stream. A body has to take exactly the
// fields that the client wrote for its command: one field too few or too many, and whatever is
// read next starts at the wrong byte.
#define WORKER_COMMAND(name) void GfxDeviceWorker::Execute##name(ThreadedStreamBuffer& stream)

WORKER_COMMAND(InvalidateState)
{
    m_Device->InvalidateState();
}
WORKER_COMMAND(SetMaxBufferedFrames)
{
    m_Device->SetMaxBufferedFrames(I32(stream));
}
WORKER_COMMAND(Clear)
{
    // The fields are named locals because all four come from the same stream and have to be taken
    // in this order, which reading them inside the call would not guarantee.
    const std::uint32_t flags = U32(stream);
    const ColorRGBAf color = GfxStreamRead<ColorRGBAf>(stream);
    const float depth = F32(stream);
    const std::int32_t stencil = I32(stream);
    m_Device->Clear(flags, color, depth, stencil);
}
WORKER_COMMAND(SetUserBackfaceMode)
{
    m_Device->SetUserBackfaceMode(U32(stream) != 0);
}
WORKER_COMMAND(SetForceCullMode)
{
    m_Device->SetForceCullMode(I32(stream));
}
WORKER_COMMAND(SetInvertProjectionMatrix)
{
    m_Device->SetInvertProjectionMatrix(U32(stream) != 0);
}
WORKER_COMMAND(RenderTargetBarrier)
{
    m_Device->RenderTargetBarrier();
}
WORKER_COMMAND(CreateBlendState)
{
    // The client made this object before the real state existed and may already have queued
    // commands that name it. Filling in realState here is enough, because those commands lie
    // further on in the stream and run later.
    ClientDeviceBlendState* state = Addr<ClientDeviceBlendState>(stream);
    state->realState = m_Device->CreateBlendState(state->sourceState);
}
WORKER_COMMAND(CreateDepthState)
{
    ClientDeviceDepthState* state = Addr<ClientDeviceDepthState>(stream);
    state->realState = m_Device->CreateDepthState(state->sourceState);
}
WORKER_COMMAND(CreateStencilState)
{
    ClientDeviceStencilState* state = Addr<ClientDeviceStencilState>(stream);
    state->realState = m_Device->CreateStencilState(state->sourceState);
}
WORKER_COMMAND(CreateRasterState)
{
    ClientDeviceRasterState* state = Addr<ClientDeviceRasterState>(stream);
    state->realState = m_Device->CreateRasterState(state->sourceState);
}
WORKER_COMMAND(SetBlendState)
{
    // A null client state is passed on as a null real state instead of being dereferenced. The
    // real state is looked up when the command runs, not when it was written, so the create
    // command ahead of it has filled it by then.
    ClientDeviceBlendState* state = Addr<ClientDeviceBlendState>(stream);
    m_Device->SetBlendState(state != nullptr ? state->realState : nullptr);
}
WORKER_COMMAND(SetDepthState)
{
    ClientDeviceDepthState* state = Addr<ClientDeviceDepthState>(stream);
    m_Device->SetDepthState(state != nullptr ? state->realState : nullptr);
}
WORKER_COMMAND(SetStencilState)
{
    ClientDeviceStencilState* state = Addr<ClientDeviceStencilState>(stream);
    const std::int32_t stencilRef = I32(stream);
    m_Device->SetStencilState(state != nullptr ? state->realState : nullptr, stencilRef);
}
WORKER_COMMAND(SetRasterState)
{
    ClientDeviceRasterState* state = Addr<ClientDeviceRasterState>(stream);
    m_Device->SetRasterState(state != nullptr ? state->realState : nullptr);
}
WORKER_COMMAND(SetSRGBWrite)
{
    m_Device->SetSRGBWrite(U32(stream) != 0);
}
WORKER_COMMAND(SetWorldMatrix)
{
    m_Device->SetWorldMatrix(GfxStreamRead<Matrix4x4f>(stream));
}
WORKER_COMMAND(SetViewMatrix)
{
    m_Device->SetViewMatrix(GfxStreamRead<Matrix4x4f>(stream));
}
WORKER_COMMAND(SetProjectionMatrix)
{
    m_Device->SetProjectionMatrix(GfxStreamRead<Matrix4x4f>(stream));
}
WORKER_COMMAND(SetLODFade)
{
    m_Device->SetLODFade(F32(stream));
}
WORKER_COMMAND(SetOddNegativeScale)
{
    // Only the low byte of the word counts as the flag and the upper three are ignored. A word of
    // 0x00000100 therefore gives false, where a plain test against zero would give true.
    m_Device->SetOddNegativeScale((U32(stream) & 0xFF) != 0);
}
WORKER_COMMAND(SetViewport)
{
    m_Device->SetViewport(GfxStreamRead<RectT<int>>(stream));
}
WORKER_COMMAND(SetScissorRect)
{
    m_Device->SetScissorRect(GfxStreamRead<RectT<int>>(stream));
}
WORKER_COMMAND(DisableScissor)
{
    m_Device->DisableScissor();
}
WORKER_COMMAND(SetTextures)
{
    const ShaderType stage = static_cast<ShaderType>(U32(stream));
    const std::int32_t count = I32(stream);
    // The array is used where it lies in the stream and is not copied, so the pointer is good only
    // for the length of this command. The count has to be read first, since it gives the number of
    // bytes to take.
    const GfxTextureParam* textures =
        static_cast<const GfxTextureParam*>(GfxStreamReadBytes(stream, sizeof(GfxTextureParam) * count));
    m_Device->SetTextures(stage, count, textures);
}
WORKER_COMMAND(SetTextureParams)
{
    const TextureID texture = I32(stream);
    const TextureDimension dimension = static_cast<TextureDimension>(I32(stream));
    const int filter = I32(stream);
    const int wrap = I32(stream);
    const int aniso = I32(stream);
    const float mipBias = F32(stream);
    const bool flag = (U32(stream) & 0xFF) != 0;
    const TextureColorSpace colorSpace = static_cast<TextureColorSpace>(I32(stream));
    m_Device->SetTextureParams(texture, dimension, filter, wrap, aniso, mipBias, flag, colorSpace);
}
WORKER_COMMAND(SetMaterialProperties)
{
    // The mask keeps the byte count below within 32 bits for records of up to 16 bytes: 0x0FFFFFFF
    // times 16 is 0xFFFFFFF0.
    const std::uint32_t propertyCount = U32(stream) & 0x0FFFFFFFu;
    // Floats take 4 bytes, so two more bits can stay: 0x3FFFFFFF times 4 is 0xFFFFFFFC, which
    // still fits in 32 bits.
    const std::uint32_t floatCount = U32(stream) & 0x3FFFFFFFu;
    // The records and floats are read in place; a cut-short stream gives none.
    const auto* properties = static_cast<const MaterialPropertyRecord*>(
        GfxStreamReadBytes(stream, propertyCount * std::uint32_t(sizeof(MaterialPropertyRecord))));
    // The floats lie behind all the property records, so they can only be found once the records
    // have been taken.
    const auto* floats =
        static_cast<const float*>(GfxStreamReadBytes(stream, floatCount * std::uint32_t(sizeof(float))));
    // A missing array is passed with a count of zero, so the function never gets a count that has
    // no data behind it.
    ApplyMaterialPropertyRecords(*m_Device, properties, properties != nullptr ? propertyCount : 0, floats,
                                 floats != nullptr ? floatCount : 0);
}
WORKER_COMMAND(CreateGpuProgram)
{
    // All three are addresses in the client's memory. The worker reads the source and writes the
    // output and the program pointer through them, so the client must keep them alive and may look
    // at the results only once the worker has passed this command.
    const char* source = Addr<const char>(stream);
    CreateGpuProgramOutput* output = Addr<CreateGpuProgramOutput>(stream);
    GpuProgram** result = Addr<GpuProgram*>(stream);
    // A null source is turned into an empty text first, because building a std::string from a null
    // pointer is undefined.
    const std::string text(source != nullptr ? source : "");
    *result = m_Device->CreateGpuProgram(text, *output);
}
WORKER_COMMAND(SetShadersMainThread)
{
    // The record is laid out field by field and not stage by stage: all programs, then all
    // parameter pointers, then all sizes, then the bytes. The loops therefore cannot be merged
    // into one loop over the stages.
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* params[kShaderTypeCount];
    std::uint32_t sizes[kShaderTypeCount];
    for (int i = 0; i < kShaderTypeCount; ++i)
        programs[i] = Addr<GpuProgram>(stream);
    for (int i = 0; i < kShaderTypeCount; ++i)
        params[i] = Addr<const GpuProgramParameters>(stream);
    for (int i = 0; i < kShaderTypeCount; ++i)
        sizes[i] = U32(stream);
    std::uint8_t* buffers[kShaderTypeCount];
    // A stage with size zero has no bytes in the stream and gets a null buffer. With sizes 64, 0
    // and 32, the third stage's bytes come after the first stage's and nothing is read for the
    // second. The const is cast away because the device takes writable buffers, and these point at
    // the stream's own bytes.
    for (int i = 0; i < kShaderTypeCount; ++i)
        buffers[i] = sizes[i] != 0
                         ? static_cast<std::uint8_t*>(const_cast<void*>(GfxStreamReadBytes(stream, sizes[i])))
                         : nullptr;
    m_Device->SetShadersThreadable(programs, params, buffers);
}
WORKER_COMMAND(DestroySubProgram)
{
    // The pointer needs no replacing: CreateGpuProgram hands the real device's program straight to
    // the client, so there is no client object in between.
    m_Device->DestroySubProgram(Addr<GpuProgram>(stream));
}
WORKER_COMMAND(RegisterConstantBuffer)
{
    const std::int32_t nameId = I32(stream);
    const std::int32_t size = I32(stream);
    m_Device->RegisterConstantBuffer(nameId, size);
}
WORKER_COMMAND(EndGeometryJobFrame)
{
    m_Device->EndGeometryJobFrame();
}
WORKER_COMMAND(EndGeometryJob)
{
    m_Device->EndGeometryJob(U32(stream));
}
WORKER_COMMAND(ScheduleGeometryJobs)
{
    // The client's buffers stand for the real ones, which this device maps.
    GeometryJobFunc* function = reinterpret_cast<GeometryJobFunc*>(Addr<void>(stream));
    const std::uint32_t count = U32(stream);
    // The array belongs to this function and is gone when it returns, so the device can use the
    // pointer only during the ScheduleGeometryJobs call.
    std::vector<GeometryJobInstruction> instructions(count);
    for (GeometryJobInstruction& instruction : instructions)
    {
        // Every field of an instruction is read even when its buffers are null, so that the next
        // instruction starts at the right place.
        instruction.fence = U32(stream);
        instruction.data = Addr<GeometryJobData>(stream);
        instruction.dependsOn.id.group = Addr<JobGroup>(stream);
        instruction.dependsOn.id.version = GfxStreamRead<std::uint64_t>(stream);
        // The real buffer is picked here, at run time. The client could schedule the job before
        // the real buffer existed, but the create command ahead of it in the stream has filled
        // realBuffer by now.
        ClientDeviceVertexBuffer* vertices = Addr<ClientDeviceVertexBuffer>(stream);
        instruction.vertexBuffer = vertices != nullptr ? vertices->client.realBuffer : nullptr;
        instruction.vertexOffset = U32(stream);
        instruction.vertexSize = U32(stream);
        ClientDeviceIndexBuffer* indices = Addr<ClientDeviceIndexBuffer>(stream);
        instruction.indexBuffer = indices != nullptr ? indices->client.realBuffer : nullptr;
        instruction.firstIndex = U32(stream);
        instruction.indexCount = U32(stream);
    }
    m_Device->ScheduleGeometryJobs(function, instructions.data(), int(count));
}
WORKER_COMMAND(ScheduleDynamicGeometryJobs)
{
    // The dynamic path stays on the client (its chunk is drawn through the client's dynamic
    // geometry buffer), so no client writes this command.
    ReportUnbuiltCommand(kGfxCmd_ScheduleDynamicGeometryJobs);
}
WORKER_COMMAND(BeginDynamicBatching)
{
    // The reference points into the stream and no copy is made, so it is good only while this
    // command runs. The three counts, the topology and the declaration follow it in the record.
    const ChannelAssigns& channels =
        *static_cast<const ChannelAssigns*>(GfxStreamReadBytes(stream, kGfxChannelAssignsSize));
    const std::uint32_t availableChannels = U32(stream);
    const std::uint32_t maxVertices = U32(stream);
    const std::uint32_t maxIndices = U32(stream);
    const GfxPrimitiveType topology = static_cast<GfxPrimitiveType>(I32(stream));
    ClientVertexDeclaration* declaration = Addr<ClientVertexDeclaration>(stream);
    m_Device->BeginDynamicBatching(channels, availableChannels, maxVertices, maxIndices, topology,
                                   declaration != nullptr ? declaration->realDeclaration : nullptr);
}
WORKER_COMMAND(AddBatchedDrawStats)
{
    const int primitives = I32(stream);
    const int vertices = I32(stream);
    const int drawCalls = I32(stream);
    m_Device->AddBatchedDrawStats(primitives, vertices, drawCalls);
}
WORKER_COMMAND(DynamicBatchMesh)
{
    // The matrix is copied into a local, which gives the device a properly aligned object whatever
    // the position of the bytes in the stream.
    Matrix4x4f matrix;
    if (const void* p = GfxStreamReadBytes(stream, sizeof(Matrix4x4f)))
        std::memcpy(&matrix, p, sizeof(Matrix4x4f));
    BatchVertexSource source;
    // The stride and the vertex count have to be known before the vertex bytes can be taken, with
    // the channel offsets lying between the two.
    source.stride = U32(stream);
    if (const void* p = GfxStreamReadBytes(stream, sizeof(source.channelOffsets)))
        std::memcpy(source.channelOffsets, p, sizeof(source.channelOffsets));
    source.vertexCount = U32(stream);
    // The vertex bytes are used in place. Their number is count times stride, so 24 vertices with
    // a stride of 32 take 768 bytes.
    source.data =
        static_cast<const std::uint8_t*>(GfxStreamReadBytes(stream, source.vertexCount * source.stride));
    // The mesh only points at the local source and at bytes in the stream. All of it ends with
    // this command, so the device has to be done with it when DynamicBatchMesh returns.
    DynamicBatchMeshData mesh;
    mesh.vertices = &source;
    mesh.vertexCount = int(source.vertexCount);
    mesh.indexCount = int(U32(stream));
    // Indices are 16 bits wide: an index count of 36 takes 72 bytes from the stream.
    mesh.indices = static_cast<const std::uint16_t*>(
        GfxStreamReadBytes(stream, std::uint32_t(mesh.indexCount) * sizeof(std::uint16_t)));
    mesh.channelFlags = I32(stream);
    m_Device->DynamicBatchMesh(matrix, mesh);
}
WORKER_COMMAND(DynamicBatchBillboard)
{
    // The batching data types are not built yet, so no client writes this command.
    ReportUnbuiltCommand(kGfxCmd_DynamicBatchBillboard);
}
WORKER_COMMAND(DynamicBatchSprite)
{
    Matrix4x4f matrix;
    // The matrix is in the record only when this word is not zero. Without it nothing is read, and
    // the device gets a null pointer below instead of the unfilled local.
    const bool hasMatrix = U32(stream) != 0;
    if (hasMatrix)
        if (const void* p = GfxStreamReadBytes(stream, sizeof(Matrix4x4f)))
            std::memcpy(&matrix, p, sizeof(Matrix4x4f));
    DynamicBatchSpriteData sprite;
    sprite.vertexCount = int(U32(stream));
    // Each vertex has five floats, or 20 bytes, holding its position and UV together. A quad of 4
    // vertices takes 80 bytes.
    sprite.positionsAndUVs = static_cast<const float*>(
        GfxStreamReadBytes(stream, std::uint32_t(sprite.vertexCount) * 5u * sizeof(float)));
    sprite.indexCount = int(U32(stream));
    sprite.indices = static_cast<const std::uint16_t*>(
        GfxStreamReadBytes(stream, std::uint32_t(sprite.indexCount) * sizeof(std::uint16_t)));
    sprite.channelFlags = I32(stream);
    sprite.color = U32(stream);
    m_Device->DynamicBatchSprite(hasMatrix ? &matrix : nullptr, sprite);
}
WORKER_COMMAND(EndDynamicBatching)
{
    m_Device->EndDynamicBatching(static_cast<TransformType>(U32(stream)));
}
WORKER_COMMAND(AddDrawCallStats)
{
    const int primitives = I32(stream);
    const int vertices = I32(stream);
    const int drawCalls = I32(stream);
    m_Device->AddDrawCallStats(primitives, vertices, drawCalls);
}
WORKER_COMMAND(IncrementFrameStatCounter)
{
    m_Device->IncrementFrameStatCounter();
}
WORKER_COMMAND(ReleaseSharedMeshData)
{
    // The qualified name calls the version in GfxDevice itself and skips virtual dispatch, so an
    // override in the real device's class does not run. The two release commands below do the
    // same.
    m_Device->GfxDevice::ReleaseSharedMeshData(Addr<SharedMeshData>(stream));
}
WORKER_COMMAND(ReleaseSharedTextureData)
{
    m_Device->GfxDevice::ReleaseSharedTextureData(Addr<SharedTextureData>(stream));
}
WORKER_COMMAND(ReleaseSharedJobData)
{
    m_Device->GfxDevice::ReleaseSharedJobData(Addr<SharedJobData>(stream));
}
WORKER_COMMAND(CreateSkinPoseBuffer)
{
    // The client already has the handle and names it in later commands. Only the real buffer
    // inside it is made here, on the worker.
    ClientSkinPoseBuffer* handle = Addr<ClientSkinPoseBuffer>(stream);
    handle->realBuffer = m_Device->CreateSkinPoseBuffer();
}
WORKER_COMMAND(DeleteSkinPoseBuffer)
{
    ClientSkinPoseBuffer* handle = Addr<ClientSkinPoseBuffer>(stream);
    if (handle == nullptr)
        return;
    // A handle that never got a real buffer skips the device call but is still freed below.
    if (handle->realBuffer != nullptr)
        m_Device->DeleteSkinPoseBuffer(handle->realBuffer);
    // The worker frees the client's handle, not the client. Commands written before this one may
    // still hold its address, and they have all run by the time this line is reached. After
    // writing the delete command the client must not use the handle again.
    delete_internal(handle, kMemGfxThread);
}
WORKER_COMMAND(UpdateSkinPoseBuffer)
{
    ClientSkinPoseBuffer* handle = Addr<ClientSkinPoseBuffer>(stream);
    const std::uint32_t boneCount = U32(stream);
    // A bone takes one 4x4 float matrix of 64 bytes, so 50 bones take 3200 bytes. The poses are
    // read even when the handle is null, because they are in the record either way.
    const void* poses = ReadBufferData(stream, boneCount * 64, false);
    m_Device->UpdateSkinPoseBuffer(handle != nullptr ? handle->realBuffer : nullptr,
                                   static_cast<const Matrix4x4f*>(poses), boneCount);
}
WORKER_COMMAND(SkinOnGPU)
{
    VertexBuffer* source = Addr<VertexBuffer>(stream);
    const std::uint32_t stride = U32(stream);
    VertexBuffer* skinData = Addr<VertexBuffer>(stream);
    ClientSkinPoseBuffer* poses = Addr<ClientSkinPoseBuffer>(stream);
    VertexBuffer* destination = Addr<VertexBuffer>(stream);
    const int vertexCount = I32(stream);
    const int bonesPerVertex = I32(stream);
    const std::uint32_t channelMask = U32(stream);
    const bool lastThisFrame = (U32(stream) & 0xFF) != 0;
    // The client buffers are swapped for real ones only after the whole record has been read. The
    // stride belongs to the source alone, so it travels with that buffer as a pair.
    const VertexStreamSource real{GetRealVertexBuffer(source), stride};
    m_Device->SkinOnGPU(real, GetRealVertexBuffer(skinData), poses != nullptr ? poses->realBuffer : nullptr,
                        GetRealVertexBuffer(destination), vertexCount, bonesPerVertex, channelMask,
                        lastThisFrame);
}
WORKER_COMMAND(CreateRenderColorSurface)
{
    // The client's surface object exists already and only its real surface is filled in below.
    // Commands further on in the stream that name this surface will then find the real one.
    ClientDeviceRenderSurface* surface = Addr<ClientDeviceRenderSurface>(stream);
    const TextureID texture = I32(stream);
    const int width = I32(stream);
    const int height = I32(stream);
    const int samples = I32(stream);
    const int depth = I32(stream);
    const TextureDimension dimension = static_cast<TextureDimension>(I32(stream));
    const int format = I32(stream);
    const std::uint32_t flags = U32(stream);
    surface->realSurface =
        m_Device->CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, flags);
}
WORKER_COMMAND(CreateRenderDepthSurface)
{
    ClientDeviceRenderSurface* surface = Addr<ClientDeviceRenderSurface>(stream);
    const TextureID texture = I32(stream);
    const int width = I32(stream);
    const int height = I32(stream);
    const int samples = I32(stream);
    const TextureDimension dimension = static_cast<TextureDimension>(I32(stream));
    const int depthFormat = I32(stream);
    const std::uint32_t flags = U32(stream);
    surface->realSurface =
        m_Device->CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
}
WORKER_COMMAND(DestroyRenderSurface)
{
    ClientDeviceRenderSurface* surface = Addr<ClientDeviceRenderSurface>(stream);
    if (surface == nullptr)
        return;
    // A surface without a valid real handle skips the device call, but the client object is freed
    // in both cases, here on the worker, because earlier commands could still refer to it until
    // now.
    RenderSurfaceHandle real = surface->realSurface;
    if (real.IsValid())
        m_Device->DestroyRenderSurface(real);
    delete_internal(surface, kMemGfxThread);
}
WORKER_COMMAND(DiscardContents)
{
    RenderSurfaceHandle real = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    m_Device->DiscardContents(real);
}
namespace
{
// Looks up the real surface of a client surface and falls back to the given back buffer when there
// is no valid one. SetRenderTargets uses it for colour and depth, so a target that cannot be
// resolved ends up as the screen's surface.
RenderSurfaceBase* RealOrBackBuffer(RenderSurfaceBase* client, RenderSurfaceHandle backBuffer)
{
    RenderSurfaceHandle real = GetRealSurface(client);
    return real.IsValid() ? real.object : backBuffer.object;
}
} // namespace
WORKER_COMMAND(SetRenderTargets)
{
    // The setup is copied out of the stream because its surface pointers are overwritten below.
    // What the client wrote holds client surfaces, which the real device does not know.
    RenderSurfaceSetup setup = GfxStreamRead<RenderSurfaceSetup>(stream);
    // The loop stops at the colour count or at the end of the array, whichever comes first. With a
    // colour count of 2, only entries 0 and 1 are replaced and the others stay as the client wrote
    // them.
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        setup.color[i] = RealOrBackBuffer(setup.color[i], m_Device->GetBackBufferColorSurface());
    setup.depth = RealOrBackBuffer(setup.depth, m_Device->GetBackBufferDepthSurface());
    m_Device->SetRenderTargets(setup);
}
WORKER_COMMAND(ResolveColorSurface)
{
    // Source and destination have the same type, so swapped reads would compile and resolve in the
    // wrong direction. Separate statements fix the order: source first, then destination.
    RenderSurfaceHandle source = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    RenderSurfaceHandle destination = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    m_Device->ResolveColorSurface(source, destination);
}
WORKER_COMMAND(ResolveDepthIntoTexture)
{
    RenderSurfaceHandle color = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    RenderSurfaceHandle depth = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    m_Device->ResolveDepthIntoTexture(color, depth);
}
WORKER_COMMAND(SetRenderSurfaceFlags)
{
    RenderSurfaceHandle real = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    const std::uint32_t flags = U32(stream);
    const std::uint32_t mask = U32(stream);
    m_Device->SetRenderSurfaceFlags(real, flags, mask);
}
WORKER_COMMAND(RegisterNativeTexture)
{
    const TextureID texture = I32(stream);
    // The native texture always takes 64 bits in the stream and is narrowed to the width of a
    // pointer only for the device call.
    const std::int64_t native = GfxStreamRead<std::int64_t>(stream);
    const TextureDimension dimension = static_cast<TextureDimension>(I32(stream));
    // This word is part of the record but the device call has no use for it. It still has to be
    // read, or the next command would start four bytes too early.
    U32(stream);
    m_Device->RegisterNativeTexture(texture, static_cast<intptr_t>(native), dimension);
}
WORKER_COMMAND(UnregisterNativeTexture)
{
    m_Device->UnregisterNativeTexture(I32(stream));
}
WORKER_COMMAND(UploadTexture2D)
{
    // The ten values are read as one block because the data behind them can be taken only when its
    // size, w[2], is known. Bit 0 of the upload flags, w[7], is passed to ReadBufferData and the
    // full flags go on to the device.
    std::int32_t w[10];
    for (std::int32_t& v : w)
        v = I32(stream);
    // w: texture, dimension, dataSize, width, height, format, mipCount, uploadFlags, usage, colour space
    const void* data = ReadBufferData(stream, w[2], (w[7] & 1) != 0);
    m_Device->UploadTexture2D(w[0], static_cast<TextureDimension>(w[1]),
                              static_cast<const std::uint8_t*>(data), w[2], w[3], w[4], w[5], w[6], w[7],
                              w[8], w[9]);
    // The scratch memory is given back only after the device call, since the data passed to it can
    // lie there. Giving it back at all keeps one large texture from holding that much memory
    // afterwards.
    m_Scratch.clear_dealloc();
}
WORKER_COMMAND(UploadTextureSubData2D)
{
    // The order differs from the full upload: the data size is the second value here and not the
    // third. ReadBufferData always gets false, as this record has no upload flags.
    std::int32_t w[9];
    for (std::int32_t& v : w)
        v = I32(stream);
    // w: texture, dataSize, mipLevel, x, y, width, height, format, colour space
    const void* data = ReadBufferData(stream, w[1], false);
    m_Device->UploadTextureSubData2D(w[0], static_cast<const std::uint8_t*>(data), w[1], w[2], w[3], w[4],
                                     w[5], w[6], w[7], w[8]);
    m_Scratch.clear_dealloc();
}
WORKER_COMMAND(UploadTextureCube)
{
    // The bytes to take are given by w[1], the size of the whole data. The size of one face, w[2],
    // is only passed on to the device.
    std::int32_t w[8];
    for (std::int32_t& v : w)
        v = I32(stream);
    // w: texture, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colour space
    const void* data = ReadBufferData(stream, w[1], (w[6] & 1) != 0);
    m_Device->UploadTextureCube(w[0], static_cast<const std::uint8_t*>(data), w[1], w[2], w[3], w[4], w[5],
                                w[6], w[7]);
    m_Scratch.clear_dealloc();
}
WORKER_COMMAND(UploadTexture3D)
{
    std::int32_t w[8];
    for (std::int32_t& v : w)
        v = I32(stream);
    // w: texture, dataSize, width, height, depth, format, mipCount, uploadFlags
    const void* data = ReadBufferData(stream, w[1], (w[7] & 1) != 0);
    m_Device->UploadTexture3D(w[0], static_cast<const std::uint8_t*>(data), w[1], w[2], w[3], w[4], w[5],
                              w[6], w[7]);
    m_Scratch.clear_dealloc();
}
WORKER_COMMAND(DeleteTexture)
{
    m_Device->DeleteTexture(I32(stream));
}
WORKER_COMMAND(CreateSparseTexture)
{
    std::int32_t w[6];
    for (std::int32_t& v : w)
        v = I32(stream);
    // The result is written straight into the client's memory, so the client must keep it alive
    // and wait until this command has run before reading it. Nothing in this command tells the
    // client that it is done.
    SparseTextureInfo* result = Addr<SparseTextureInfo>(stream);
    *result = m_Device->CreateSparseTexture(w[0], w[1], w[2], w[3], w[4], w[5]);
}
WORKER_COMMAND(UploadSparseTextureTile)
{
    const TextureID texture = I32(stream);
    const int tileX = I32(stream);
    const int tileY = I32(stream);
    const int mip = I32(stream);
    const std::uint32_t size = U32(stream);
    const int rowBytes = I32(stream);
    // A size of zero means that no bytes follow. Nothing is read then, and the device gets a null
    // pointer together with the zero size.
    const void* data = size != 0 ? ReadBufferData(stream, size, false) : nullptr;
    m_Device->UploadSparseTextureTile(texture, tileX, tileY, mip, static_cast<const std::uint8_t*>(data),
                                      size, rowBytes);
    m_Scratch.clear_dealloc();
}
WORKER_COMMAND(BeginFrame)
{
    m_Device->BeginFrame();
}
WORKER_COMMAND(EndFrame)
{
    m_Device->EndFrame();
}
WORKER_COMMAND(PresentFrame)
{
    // One word carries two flags, one in each of its lower bytes. 0x0001 asks for the semaphore
    // only, 0x0100 says only that a target address follows, and 0x0101 means both.
    const std::uint32_t flags = U32(stream);
    const bool signalPresent = (flags & 0xFF) != 0;
    const bool targetFollows = ((flags >> 8) & 0xFF) != 0;
    // The present number lies before the optional target address, so it has to be read before the
    // branch below takes that address.
    const std::uint32_t presentNumber = U32(stream);
    if (targetFollows)
        m_Device->PresentFrame(Addr<void>(stream));
    else
        m_Device->PresentBackBuffer();
    // Stored before the release, so a client woken by it sees the number.
    m_LastPresented.store(presentNumber, std::memory_order_release);
    // The semaphore is released only when the client asked for it. A release nobody waits for
    // would stay counted and let a later wait return too early.
    if (signalPresent)
        ReleaseSemaphoreIndex(kPresentSemaphore);
}
WORKER_COMMAND(HandleInvalidState)
{
    // The answer goes into a bool in the client's memory, which must stay valid until this command
    // has run.
    bool* result = Addr<bool>(stream);
    *result = m_Device->HandleInvalidState();
}
WORKER_COMMAND(FinishRendering)
{
    m_Device->FinishRendering();
}
WORKER_COMMAND(InsertCPUFence)
{
    stream.SendReadSignal();
    // The count goes up before the semaphore is released, so a client woken by the semaphore finds
    // its fence already counted as passed. In the opposite order it could wake and still see the
    // old count.
    m_PassedFences.fetch_add(1, std::memory_order_acq_rel);
    ReleaseSemaphoreIndex(kFenceSemaphore);
}
WORKER_COMMAND(ImmediateVertex)
{
    // Variables in one declaration are initialised from left to right, so x, y and z are taken in
    // the order they were written. The same reads as arguments of the call would have no fixed
    // order.
    const float x = F32(stream), y = F32(stream), z = F32(stream);
    m_Device->ImmediateVertex(x, y, z);
}
WORKER_COMMAND(ImmediateNormal)
{
    const float x = F32(stream), y = F32(stream), z = F32(stream);
    m_Device->ImmediateNormal(x, y, z);
}
WORKER_COMMAND(ImmediateColor)
{
    const float r = F32(stream), g = F32(stream), b = F32(stream), a = F32(stream);
    m_Device->ImmediateColor(r, g, b, a);
}
WORKER_COMMAND(ImmediateTexCoordAll)
{
    const float x = F32(stream), y = F32(stream), z = F32(stream);
    m_Device->ImmediateTexCoordAll(x, y, z);
}
WORKER_COMMAND(ImmediateTexCoord)
{
    const int unit = I32(stream);
    const float x = F32(stream), y = F32(stream), z = F32(stream);
    m_Device->ImmediateTexCoord(unit, x, y, z);
}
WORKER_COMMAND(ImmediateBegin)
{
    const GfxPrimitiveType type = static_cast<GfxPrimitiveType>(I32(stream));
    // The channel assignments are in the record only when the low byte of this word is set.
    // Otherwise nothing more is read and the device gets a null pointer.
    const bool channelsFollow = (U32(stream) & 0xFF) != 0;
    const ChannelAssigns* channels =
        channelsFollow
            ? static_cast<const ChannelAssigns*>(GfxStreamReadBytes(stream, kGfxChannelAssignsSize))
            : nullptr;
    m_Device->ImmediateBegin(type, channels);
}
WORKER_COMMAND(ImmediateEnd)
{
    m_Device->ImmediateEnd();
}
WORKER_COMMAND(CaptureScreenshot)
{
    const int left = I32(stream), bottom = I32(stream), width = I32(stream), height = I32(stream);
    // The device writes the pixels directly into the client's memory, so the buffer has to be
    // large enough for the rectangle and has to outlive this command, as does the result flag.
    std::uint8_t* pixels = Addr<std::uint8_t>(stream);
    bool* result = Addr<bool>(stream);
    *result = m_Device->CaptureScreenshot(left, bottom, width, height, pixels);
}
WORKER_COMMAND(ReadbackImage)
{
    ImageReference* image = Addr<ImageReference>(stream);
    const int left = I32(stream), bottom = I32(stream), width = I32(stream), height = I32(stream);
    const int destX = I32(stream), destY = I32(stream);
    bool* result = Addr<bool>(stream);
    *result = m_Device->ReadbackImage(*image, left, bottom, width, height, destX, destY);
}
WORKER_COMMAND(GrabIntoRenderTexture)
{
    RenderSurfaceHandle color = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    RenderSurfaceHandle depth = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    const int x = I32(stream), y = I32(stream), width = I32(stream), height = I32(stream);
    m_Device->GrabIntoRenderTexture(color, depth, x, y, width, height);
}
WORKER_COMMAND(SetActiveContext)
{
    m_Device->SetActiveContext(Addr<void>(stream));
}
WORKER_COMMAND(ResetFrameStats)
{
    m_Device->ResetFrameStats();
}
WORKER_COMMAND(BeginFrameStats)
{
    m_Device->BeginFrameStats();
    // The stream keeps a running total of the time spent waiting for commands. Its value at the
    // start is stored so that EndFrameStats can work out the waiting within this interval alone.
    m_ReaderWaitAtBegin = stream.GetTotalReaderWaitSeconds();
    m_StatsBegin = SecondsNow();
}
WORKER_COMMAND(EndFrameStats)
{
    // The worker's own interval, without the time it waited for commands.
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // If the total wait was 2.000 s at the start and is 2.004 s now, and 0.016 s have passed on
    // the clock, then 0.012 s are added as work. Both starting values come from BeginFrameStats,
    // which has to have run first.
    const double waited = stream.GetTotalReaderWaitSeconds() - m_ReaderWaitAtBegin;
    // The time is added and not assigned, so several begin and end pairs within one frame sum up.
    stats.workerTime += (SecondsNow() - m_StatsBegin) - waited;
    stats.timerRunning = false;
}
WORKER_COMMAND(SaveFrameStats)
{
    m_Device->SaveFrameStats();
}
WORKER_COMMAND(RestoreFrameStats)
{
    m_Device->RestoreFrameStats();
}
WORKER_COMMAND(SynchronizeFrameStats)
{
    // The lock guards the published copy, which is meant to be read from other threads. The
    // device's own statistics are touched by the worker's commands and are only the source of the
    // copy, so readers of the copy never see it half written.
    Mutex::AutoLock lock(m_StatsLock);
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    stats.Unused();
    m_PublishedStats.CopyFrameCounters(stats);
}
WORKER_COMMAND(SetGlobalDepthBias)
{
    const float bias = F32(stream);
    const float slope = F32(stream);
    m_Device->SetGlobalDepthBias(bias, slope);
}
WORKER_COMMAND(SetWireframe)
{
    m_Device->SetWireframe(U32(stream) != 0);
}
WORKER_COMMAND(Quit)
{
    // Only the flag is set. The device and the stream are left as they are, and the rest of this
    // command's work is for whoever checks the flag.
    m_Quit = true;
}
WORKER_COMMAND(CreateIndexBuffer)
{
    ClientDeviceIndexBuffer* buffer = Addr<ClientDeviceIndexBuffer>(stream);
    buffer->client.realBuffer = m_Device->CreateIndexBuffer();
}
namespace
{
// Copies a client's written range (offset and size in bytes) into the real buffer when it lies
// inside it and holds whole elements; the device's begin and end count elements.
template <typename Buffer, typename Begin, typename End>
void WriteIntoRealBuffer(Buffer* real, std::uint32_t offset, std::uint32_t size, std::uint32_t elementBytes,
                         const void* data, const char* error, Begin begin, End end)
{
    // A missing real buffer counts as zero bytes long, so a write of one byte or more to it is
    // refused with the error below.
    const std::uint64_t realSize = real != nullptr ? real->GetBufferSize() : 0;
    // Each value can fit by itself while the range does not: with 1024 bytes, offset 1000 and size
    // 48 end at 1048. The sum is made in 64 bits because in 32 bits 0xFFFFFFF0 plus 0x20 would
    // wrap round to 0x10. With two-byte elements an offset of 3 is refused too, as the division
    // below would silently drop the odd byte.
    if (size > realSize || offset > realSize || std::uint64_t(offset) + size > realSize ||
        offset % elementBytes != 0 || size % elementBytes != 0)
    {
        ErrorString(error);
        return;
    }
    // The range changes from bytes to elements here. Offset 256 and size 64 with two-byte elements
    // become first element 128 and 32 elements. The copy below still works in bytes.
    void* memory = begin(real, offset / elementBytes, size / elementBytes);
    // Without mapped memory there is nothing to write to, and nothing was begun that would need an
    // end call.
    if (memory == nullptr)
        return;
    // When the client's data is missing nothing is copied, but the end call is still made, so that
    // a successful begin is always closed.
    if (data != nullptr)
        std::memcpy(memory, data, size);
    end(real, size / elementBytes);
}
} // namespace
// Shared by index and vertex buffers. The caller names the client type and passes the device
// method as a member pointer, from which the buffer type is deduced.
template <typename Client, typename Buffer>
void GfxDeviceWorker::UpdateRealBuffer(ThreadedStreamBuffer& stream,
                                       void (GfxDevice::*update)(Buffer*, GfxBufferMode, GfxBufferMode, int,
                                                                 const void*, uint32_t))
{
    Client* buffer = Addr<Client>(stream);
    const int mode = I32(stream);
    const int secondMode = I32(stream);
    const std::uint32_t size = U32(stream);
    const std::uint32_t flag = U32(stream);
    // When this word is zero no bytes follow in the stream. The device then gets a null pointer,
    // while size still tells it how large the buffer is to be.
    const bool dataFollows = U32(stream) != 0;
    // Bit 0 of the flag is handed to ReadBufferData, as with the texture uploads, and the complete
    // flag goes to the device.
    const void* data = dataFollows ? ReadBufferData(stream, size, (flag & 1) != 0) : nullptr;
    (m_Device->*update)(buffer->client.realBuffer, GfxBufferMode(mode), GfxBufferMode(secondMode), size, data,
                        flag);
}
// Carries out on the real buffer a write that the client has already finished. The record holds
// the range and its bytes, and both the begin and the end of the real write are made here in one
// go. The element size turns the client's byte counts into the units of the device's methods.
template <typename Client, typename Buffer>
void GfxDeviceWorker::EndWriteRealBuffer(ThreadedStreamBuffer& stream, const char* error,
                                         std::uint32_t elementBytes,
                                         void* (GfxDevice::*begin)(Buffer*, size_t, size_t),
                                         void (GfxDevice::*end)(Buffer*, size_t))
{
    Client* buffer = Addr<Client>(stream);
    const std::uint32_t offset = U32(stream);
    const std::uint32_t size = U32(stream);
    // The bytes are taken before the range is checked. A refused write thus still consumes its
    // whole record, and the next command is read from the right place.
    const void* data = ReadBufferData(stream, size, false);
    // A local copy lets the lambdas below capture just the device pointer and not the worker
    // object.
    GfxDevice* device = m_Device;
    WriteIntoRealBuffer(
        buffer->client.realBuffer, offset, size, elementBytes, data, error,
        [device, begin](Buffer* b, std::uint32_t o, std::uint32_t s) { return (device->*begin)(b, o, s); },
        [device, end](Buffer* b, std::uint32_t s) { (device->*end)(b, s); });
}
template <typename Client, typename Buffer>
void GfxDeviceWorker::DeleteRealBuffer(ThreadedStreamBuffer& stream,
                                       void (GfxDevice::*deleteOnDevice)(Buffer*))
{
    // The client object is needed to reach the real buffer, so the device deletes the real one
    // first and the client object is freed after it. A null object has nothing to delete.
    Client* buffer = Addr<Client>(stream);
    if (buffer == nullptr)
        return;
    (m_Device->*deleteOnDevice)(buffer->client.realBuffer);
    delete_internal(buffer, kMemGfxThread);
}
WORKER_COMMAND(UpdateIndexBuffer)
{
    UpdateRealBuffer<ClientDeviceIndexBuffer>(stream, &GfxDevice::UpdateIndexBuffer);
}
WORKER_COMMAND(EndWriteIndices)
{
    // The device counts index writes in indices while the record counts bytes, so the size of one
    // index is passed as the element size.
    EndWriteRealBuffer<ClientDeviceIndexBuffer>(stream, "Illegal offset/size in BeginWriteIndices()",
                                                kIndexBytes, &GfxDevice::BeginWriteIndices,
                                                &GfxDevice::EndWriteIndices);
}
WORKER_COMMAND(DeleteIndexBuffer)
{
    DeleteRealBuffer<ClientDeviceIndexBuffer>(stream, &GfxDevice::DeleteIndexBuffer);
}
WORKER_COMMAND(CreateVertexBuffer)
{
    ClientDeviceVertexBuffer* buffer = Addr<ClientDeviceVertexBuffer>(stream);
    buffer->client.realBuffer = m_Device->CreateVertexBuffer();
}
WORKER_COMMAND(UpdateVertexBuffer)
{
    UpdateRealBuffer<ClientDeviceVertexBuffer>(stream, &GfxDevice::UpdateVertexBuffer);
}
WORKER_COMMAND(EndWriteVertices)
{
    // With an element size of 1 the byte counts reach the device unchanged, and the test for whole
    // elements can never fail.
    EndWriteRealBuffer<ClientDeviceVertexBuffer>(stream, "Illegal offset/size in BeginWriteVertices()", 1,
                                                 &GfxDevice::BeginWriteVertices,
                                                 &GfxDevice::EndWriteVertices);
}
WORKER_COMMAND(DeleteVertexBuffer)
{
    DeleteRealBuffer<ClientDeviceVertexBuffer>(stream, &GfxDevice::DeleteVertexBuffer);
}
WORKER_COMMAND(GetVertexDeclaration)
{
    // The declaration is the client's object and the layout behind it describes what to ask the
    // device for. Draw commands later in the stream pick up the real declaration stored here.
    ClientVertexDeclaration* declaration = Addr<ClientVertexDeclaration>(stream);
    const VertexChannelsLayout& layout =
        *static_cast<const VertexChannelsLayout*>(GfxStreamReadBytes(stream, kGfxVertexChannelsLayoutSize));
    declaration->realDeclaration = m_Device->GetVertexDeclaration(layout);
}
WORKER_COMMAND(DrawBuffers)
{
    IndexBuffer* indexBuffer = GetRealIndexBuffer(Addr<IndexBuffer>(stream));
    const std::uint32_t streamCount = U32(stream);
    const std::uint32_t rangeCount = U32(stream);
    ClientVertexDeclaration* declaration = Addr<ClientVertexDeclaration>(stream);
    const ChannelAssigns& channels =
        *static_cast<const ChannelAssigns*>(GfxStreamReadBytes(stream, kGfxChannelAssignsSize));
    VertexStreamSource streams[kGfxMaxVertexStreams];
    // Every stream in the record is read, also those beyond the array, since the draw ranges lie
    // behind them. Surplus streams are dropped: with two more than the limit, all pairs are read,
    // the first kGfxMaxVertexStreams are kept and the count passed below is cut to that limit.
    for (std::uint32_t i = 0; i < streamCount; ++i)
    {
        VertexBuffer* buffer = GetRealVertexBuffer(Addr<VertexBuffer>(stream));
        const std::uint32_t stride = U32(stream);
        if (i < std::uint32_t(kGfxMaxVertexStreams))
            streams[i] = VertexStreamSource{buffer, stride};
    }
    // The ranges are used in place, without a copy, so the device can read them only during the
    // DrawBuffers call.
    const DrawBuffersRange* ranges = static_cast<const DrawBuffersRange*>(
        GfxStreamReadBytes(stream, sizeof(DrawBuffersRange) * rangeCount));
    m_Device->DrawBuffers(
        indexBuffer, streams, int(std::min<std::uint32_t>(streamCount, kGfxMaxVertexStreams)), ranges,
        int(rangeCount), declaration != nullptr ? declaration->realDeclaration : nullptr, channels);
}
WORKER_COMMAND(DynamicVBOChunk)
{
    // The client's dynamic geometry buffer works over its own buffers (its writes and draws
    // travel as buffer and draw commands), so no client writes this command.
    ReportUnbuiltCommand(kGfxCmd_DynamicVBOChunk);
}
WORKER_COMMAND(DynamicVBODrawChunk)
{
    // The client's dynamic geometry buffer works over its own buffers (its writes and draws
    // travel as buffer and draw commands), so no client writes this command.
    ReportUnbuiltCommand(kGfxCmd_DynamicVBODrawChunk);
}
WORKER_COMMAND(EndDynamicVBOFrame)
{
    m_Device->EndDynamicVBOFrame();
}
WORKER_COMMAND(CallDisplayList)
{
    GfxDisplayList* list = Addr<GfxDisplayList>(stream);
    if (list == nullptr)
        return;
    // A play command inside a list's data is replayed as often as that list: each time it
    // takes a reference of its own (the one written at recording belongs to the outer list).
    if (m_PlaybackDepth > 0)
        list->AddRef();
    // This call's values, in the order the client wrote them, go into the list's data.
    const GpuProgramParamPatches& patches = list->GetPatches();
    // The values have no tags in the stream. They are matched to their places purely by order,
    // kind by kind and entry by entry, and the kind alone gives the number of bytes. The client
    // has to walk the same patch lists in the same order when it writes them.
    for (int kind = 0; kind < GpuProgramParamPatches::kKindCount; ++kind)
        for (const GpuProgramParamPatches::Entry& entry : patches.lists[kind])
            list->StorePatchValue(kind, entry,
                                  GfxStreamReadBytes(stream, GetDisplayListPatchValueSize(kind)));
    // The list starts playing only after its values are in place, since they are stored in the
    // very data that is about to be read. EndDisplayList takes the list off again and drops the
    // reference.
    PushDisplayList(*list);
}
WORKER_COMMAND(EndDisplayList)
{
    // An end command with no list playing is ignored, which keeps the index below from going
    // negative.
    if (m_PlaybackDepth <= 0)
        return;
    // The depth counts the playing lists, so after the decrement it is the index of the one that
    // ends. From depth 2 the list in slot 1 ends and reading goes on in playback stream 0. From
    // depth 1 the list in slot 0 ends and reading goes back to the live stream.
    --m_PlaybackDepth;
    GfxDisplayList* list = m_PlaybackLists[m_PlaybackDepth];
    m_PlaybackLists[m_PlaybackDepth] = nullptr;
    m_CurrentStream = m_PlaybackDepth > 0 ? &m_PlaybackStreams[m_PlaybackDepth - 1] : m_LiveStream;
    // The reference is dropped last, after the current stream has been switched. This may be the
    // final reference, and the worker must no longer be reading from the list's data when it goes.
    if (list != nullptr)
        list->Release();
}
WORKER_COMMAND(AllocRenderSurface)
{
    // Only the object pointer of the real handle is set. CopyRenderSurfaceDesc can fill the new
    // surface later, and DeallocRenderSurface is its counterpart and also frees the client object.
    ClientDeviceRenderSurface* surface = Addr<ClientDeviceRenderSurface>(stream);
    const bool color = U32(stream) != 0;
    surface->realSurface.object = m_Device->AllocRenderSurface(color);
}
WORKER_COMMAND(CopyRenderSurfaceDesc)
{
    // The destination comes first in this record, unlike in ResolveColorSurface, where the source
    // does.
    RenderSurfaceHandle destination = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    RenderSurfaceHandle source = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    m_Device->CopyRenderSurfaceDesc(destination.object, source.object);
}
WORKER_COMMAND(DeallocRenderSurface)
{
    ClientDeviceRenderSurface* surface = Addr<ClientDeviceRenderSurface>(stream);
    if (surface == nullptr)
        return;
    m_Device->DeallocRenderSurface(surface->realSurface.object);
    delete_internal(surface, kMemGfxThread);
}
// The command is named from the client's side, so the worker makes the opposite call on the
// device. AcquireContext below is the mirror image, and m_OwnsContext records which side has the
// context at the moment.
WORKER_COMMAND(ReleaseContext)
{
    // The client gave the context back: make it current on the worker thread again.
    m_Device->AcquireContext();
    SetRealGfxDeviceThreadOwnership();
    m_OwnsContext = true;
}
WORKER_COMMAND(AcquireContext)
{
    // The client takes the context: release it from the worker thread.
    m_Device->ReleaseContext();
    m_OwnsContext = false;
}
WORKER_COMMAND(IssuePluginEvent)
{
    m_Device->IssuePluginEvent(I32(stream));
}
WORKER_COMMAND(IssuePluginEventCallback)
{
    const GfxPluginRenderEventFunc callback = GfxStreamRead<GfxPluginRenderEventFunc>(stream);
    const int eventId = I32(stream);
    m_Device->IssuePluginEventCallback(callback, eventId);
}
WORKER_COMMAND(SetComputeBufferData)
{
    const ComputeBufferID id = U32(stream);
    const std::uint32_t size = U32(stream);
    // The memory is left unfilled because the next line overwrites all of it. The data is gathered
    // here so that the device gets it as one continuous block, however the stream delivers it.
    m_Scratch.resize_uninitialized(size);
    stream.ReadStreamingData(m_Scratch.data(), size, kChunkAlignment, kChunkSize);
    m_Device->SetComputeBufferData(id, m_Scratch.data(), size);
}
WORKER_COMMAND(GetComputeBufferData)
{
    const ComputeBufferID id = U32(stream);
    const std::uint32_t size = U32(stream);
    // The device writes into the client's own memory, which must hold at least size bytes and stay
    // valid until this command has run.
    void* destination = Addr<void>(stream);
    m_Device->GetComputeBufferData(id, destination, size);
}
WORKER_COMMAND(CopyComputeBufferCount)
{
    const ComputeBufferID source = U32(stream);
    const ComputeBufferID destination = U32(stream);
    const std::uint32_t offset = U32(stream);
    m_Device->CopyComputeBufferCount(source, destination, offset);
}
WORKER_COMMAND(SetRandomWriteTargetTexture)
{
    // The index is read in its own statement and only the last field is read inside the call, so
    // the order stays fixed.
    const int index = I32(stream);
    m_Device->SetRandomWriteTargetTexture(index, I32(stream));
}
WORKER_COMMAND(SetRandomWriteTargetBuffer)
{
    const int index = I32(stream);
    m_Device->SetRandomWriteTargetBuffer(index, U32(stream));
}
WORKER_COMMAND(ClearRandomWriteTargets)
{
    m_Device->ClearRandomWriteTargets();
}
WORKER_COMMAND(CreateComputeProgram)
{
    ClientComputeProgram* cell = Addr<ClientComputeProgram>(stream);
    const std::uint32_t size = U32(stream);
    // The program code is gathered in the scratch memory, which later commands reuse, so it holds
    // this code only until the next of them resizes it.
    m_Scratch.resize_uninitialized(size);
    stream.ReadStreamingData(m_Scratch.data(), size, kChunkAlignment, kChunkSize);
    cell->realProgram = m_Device->CreateComputeProgram(m_Scratch.data(), size);
}
WORKER_COMMAND(DestroyComputeProgram)
{
    ClientComputeProgram* cell = Addr<ClientComputeProgram>(stream);
    if (cell == nullptr)
        return;
    // The real program is read out of the cell before the cell is freed, so these two lines cannot
    // change places.
    m_Device->DestroyComputeProgram(cell->realProgram);
    delete_internal(cell, kMemGfxThread);
}
WORKER_COMMAND(ResolveComputeProgramResources)
{
    ClientComputeProgram* cell = Addr<ClientComputeProgram>(stream);
    // The kernel and the two vectors are objects of the client which the device works on directly,
    // so the client must not touch them until this command has run.
    ComputeKernelLists* kernel = Addr<ComputeKernelLists>(stream);
    auto* valueParams = Addr<std::vector<ComputeProgramParameter>>(stream);
    auto* constantBuffers = Addr<std::vector<ComputeConstantBufferInfo>>(stream);
    const bool preserveExisting = (U32(stream) & 0xFF) != 0;
    // The test comes after all fields have been read. A missing program or kernel skips the device
    // call, but the record is still consumed completely.
    if (cell != nullptr && kernel != nullptr)
        m_Device->ResolveComputeProgramResources(cell->realProgram, *kernel, valueParams, constantBuffers,
                                                 preserveExisting);
}
WORKER_COMMAND(CreateComputeConstantBuffers)
{
    const std::uint32_t count = std::min<std::uint32_t>(U32(stream), kMaxComputeConstantBuffers);
    ClientConstantBuffer* cells[kMaxComputeConstantBuffers] = {};
    std::uint32_t sizes[kMaxComputeConstantBuffers] = {};
    ConstantBufferHandle handles[kMaxComputeConstantBuffers];
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // An empty cell keeps its slot with a size of zero, so handle i from the device always
        // belongs to cell i.
        cells[i] = Addr<ClientConstantBuffer>(stream);
        sizes[i] = cells[i] != nullptr ? cells[i]->requestedSize : 0;
    }
    m_Device->CreateComputeConstantBuffers(count, sizes, handles);
    // The device makes all the buffers in one call, so the handles can be given to their cells
    // only in this second pass.
    for (std::uint32_t i = 0; i < count; ++i)
        if (cells[i] != nullptr)
            cells[i]->realBuffer = handles[i];
}
WORKER_COMMAND(DestroyComputeConstantBuffers)
{
    const std::uint32_t count = std::min<std::uint32_t>(U32(stream), kMaxComputeConstantBuffers);
    ConstantBufferHandle handles[kMaxComputeConstantBuffers];
    for (std::uint32_t i = 0; i < count; ++i)
    {
        ClientConstantBuffer* cell = Addr<ClientConstantBuffer>(stream);
        if (cell != nullptr)
        {
            // The handle is copied out before its cell is freed, and the device call after the
            // loop uses only the copies. A null cell leaves the default handle in its slot.
            handles[i] = cell->realBuffer;
            delete_internal(cell, kMemGfxThread);
        }
    }
    m_Device->DestroyComputeConstantBuffers(count, handles);
}
WORKER_COMMAND(CreateComputeBuffer)
{
    const ComputeBufferID id = U32(stream);
    const int count = I32(stream), stride = I32(stream);
    const std::uint32_t flags = U32(stream);
    m_Device->CreateComputeBuffer(id, count, stride, flags);
}
WORKER_COMMAND(DestroyComputeBuffer)
{
    m_Device->DestroyComputeBuffer(U32(stream));
}
WORKER_COMMAND(UpdateComputeConstantBuffers)
{
    const std::uint32_t count = std::min<std::uint32_t>(U32(stream), kMaxComputeConstantBuffers);
    const std::uint32_t dirtyMask = U32(stream);
    ConstantBufferHandle handles[kMaxComputeConstantBuffers];
    std::uint32_t sizes[kMaxComputeConstantBuffers] = {};
    std::uint32_t offsets[kMaxComputeConstantBuffers] = {};
    int bindPoints[kMaxComputeConstantBuffers] = {};
    for (std::uint32_t i = 0; i < count; ++i)
    {
        ClientConstantBuffer* cell = Addr<ClientConstantBuffer>(stream);
        if (cell != nullptr)
            handles[i] = cell->realBuffer;
        // These three values are in the record for every slot, also for one with a null cell, so
        // they are read outside the test.
        sizes[i] = U32(stream);
        offsets[i] = U32(stream);
        bindPoints[i] = I32(stream);
    }
    // One block holds the data for all the buffers and comes after the whole table. The sizes and
    // offsets read above go to the device together with it.
    const std::uint32_t size = U32(stream);
    m_Scratch.resize_uninitialized(size);
    stream.ReadStreamingData(m_Scratch.data(), size, kChunkAlignment, kChunkSize);
    m_Device->UpdateComputeConstantBuffers(count, handles, dirtyMask, size, m_Scratch.data(), sizes, offsets,
                                           bindPoints);
}
WORKER_COMMAND(ReleaseComputeResource)
{
    ComputeBufferHandle* handle = Addr<ComputeBufferHandle>(stream);
    if (handle != nullptr)
        m_Device->ReleaseComputeResource(handle);
}
WORKER_COMMAND(UpdateComputeResources)
{
    // A local constant of type unsigned serves as the array size and also gives std::min two
    // arguments of the same type.
    const unsigned kMax = kMaxComputeResources;
    // All the arrays start out zeroed, so the slots behind each count hold zeros and not leftovers
    // from the stack.
    TextureID textures[kMax] = {};
    TextureDimension textureDimensions[kMax] = {};
    int textureUnits[kMax] = {};
    unsigned samplers[kMax] = {};
    ComputeBufferID inputBuffers[kMax] = {};
    int inputBindPoints[kMax] = {};
    int inputCounterBindPoints[kMax] = {};
    ComputeBufferID outputBuffers[kMax] = {};
    TextureID outputTextures[kMax] = {};
    TextureDimension outputDimensions[kMax] = {};
    std::uint32_t outputBindPoints[kMax] = {};
    std::uint32_t outputFlags[kMax] = {};
    const unsigned textureCount = std::min(U32(stream), kMax);
    for (unsigned i = 0; i < textureCount; ++i)
    {
        textures[i] = I32(stream);
        textureDimensions[i] = static_cast<TextureDimension>(I32(stream));
        textureUnits[i] = I32(stream);
    }
    const unsigned samplerCount = std::min(U32(stream), kMax);
    for (unsigned i = 0; i < samplerCount; ++i)
        samplers[i] = U32(stream);
    const unsigned inputCount = std::min(U32(stream), kMax);
    for (unsigned i = 0; i < inputCount; ++i)
    {
        // The record has the bind points first and the buffer last, while the device call below
        // takes the buffers first. The buffer id takes 64 bits here, whereas the other compute
        // commands read it as 32, so it is narrowed after reading.
        inputBindPoints[i] = I32(stream);
        inputCounterBindPoints[i] = I32(stream);
        inputBuffers[i] = static_cast<ComputeBufferID>(GfxStreamRead<std::int64_t>(stream));
    }
    const unsigned outputCount = std::min(U32(stream), kMax);
    for (unsigned i = 0; i < outputCount; ++i)
    {
        // An output slot carries both a texture and a buffer id, with the buffer last and again 64
        // bits wide. Both are passed on for each slot.
        outputTextures[i] = I32(stream);
        outputDimensions[i] = static_cast<TextureDimension>(I32(stream));
        outputBindPoints[i] = U32(stream);
        outputFlags[i] = U32(stream);
        outputBuffers[i] = static_cast<ComputeBufferID>(GfxStreamRead<std::int64_t>(stream));
    }
    m_Device->UpdateComputeResources(textureCount, textures, textureDimensions, textureUnits, samplerCount,
                                     samplers, inputCount, inputBuffers, inputBindPoints,
                                     inputCounterBindPoints, outputCount, outputBuffers, outputTextures,
                                     outputDimensions, outputBindPoints, outputFlags);
}
WORKER_COMMAND(DispatchComputeProgram)
{
    // The cell's real program is filled in by CreateComputeProgram, which has to lie ahead of the
    // dispatch in the stream.
    ClientComputeProgram* cell = Addr<ClientComputeProgram>(stream);
    const int x = I32(stream), y = I32(stream), z = I32(stream);
    m_Device->DispatchComputeProgram(cell->realProgram, x, y, z);
}
WORKER_COMMAND(DrawNullGeometry)
{
    const GfxPrimitiveType type = static_cast<GfxPrimitiveType>(I32(stream));
    const int vertexCount = I32(stream);
    const int instanceCount = I32(stream);
    m_Device->DrawNullGeometry(type, vertexCount, instanceCount);
}
WORKER_COMMAND(DrawNullGeometryIndirect)
{
    const GfxPrimitiveType type = static_cast<GfxPrimitiveType>(I32(stream));
    const ComputeBufferID buffer = U32(stream);
    const std::uint32_t offset = U32(stream);
    m_Device->DrawNullGeometryIndirect(type, buffer, offset);
}
WORKER_COMMAND(SetStereoTarget)
{
    m_Device->SetStereoTarget(I32(stream));
}
WORKER_COMMAND(InvokeVRDeviceEvent)
{
    m_Device->InvokeVRDeviceEvent(I32(stream));
}
WORKER_COMMAND(InvokeVRDeviceUpdate)
{
    m_Device->InvokeVRDeviceUpdate(I32(stream));
}
WORKER_COMMAND(InvokeVRDeviceQuery)
{
    m_Device->InvokeVRDeviceQuery(I32(stream));
}
WORKER_COMMAND(SetTextureName)
{
    const TextureID texture = I32(stream);
    m_Device->SetTextureName(texture, GfxStreamReadString(stream));
}
WORKER_COMMAND(SetRenderSurfaceName)
{
    // The name goes to the real surface. The name text follows the address in the record, so the
    // surface has to be read first, as in the other naming commands.
    RenderSurfaceHandle real = GetRealSurface(Addr<RenderSurfaceBase>(stream));
    m_Device->SetRenderSurfaceName(real.object, GfxStreamReadString(stream));
}
WORKER_COMMAND(SetVertexBufferName)
{
    VertexBuffer* buffer = GetRealVertexBuffer(Addr<VertexBuffer>(stream));
    m_Device->SetVertexBufferName(buffer, GfxStreamReadString(stream));
}
WORKER_COMMAND(SetIndexBufferName)
{
    IndexBuffer* buffer = GetRealIndexBuffer(Addr<IndexBuffer>(stream));
    m_Device->SetIndexBufferName(buffer, GfxStreamReadString(stream));
}
WORKER_COMMAND(SetGpuProgramName)
{
    // Unlike the buffers above, the program needs no lookup, since the client's pointer is the
    // real program itself.
    GpuProgram* program = Addr<GpuProgram>(stream);
    m_Device->SetGpuProgramName(program, GfxStreamReadString(stream));
}
WORKER_COMMAND(SetRenderTargetDisplay)
{
    m_Device->SetRenderTargetDisplay(I32(stream));
}
