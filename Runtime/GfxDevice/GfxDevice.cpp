/*
 * Implements what graphics devices share: the base device's defaults, its statistics, buffer
 * lists, geometry jobs and immediate drawing, and the process-wide device pointers. Many base
 * operations just count or answer a placeholder, leaving the real work to a back end. Geometry
 * jobs are scheduled under a fence: buffers are mapped, jobs write into them, and ending the fence
 * waits for the jobs before unmapping. Scheduling, finishing and releasing the dynamic buffer
 * share one table of entries and one open chunk, so open work is finished before a fence is reused
 * or the dynamic buffer goes away.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"
#include "Runtime/GfxDevice/MaterialPropertyRecords.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
GfxDevice* gDevice = nullptr;
// Null while no separate real device is set; GetRealGfxDevice then falls back to gDevice and every
// thread counts as the device thread.
GfxDevice* gRealDevice = nullptr;
Thread::ThreadID gRealDeviceThread{};
std::atomic<int> gThreadingMode{kGfxThreadingModeDirect};

// Placeholders that the base's state creation hands out: a device without state objects
// of its own answers these.
DeviceBlendState gBaseBlendState;
DeviceDepthState gBaseDepthState;
DeviceStencilState gBaseStencilState;
DeviceRasterState gBaseRasterState;

// Indexed by the renderer value, so the empty strings must stay: they hold the places of unnamed
// values and keep, for example, index 11 on "OpenGL ES 3".
const char* const kRendererNames[kGfxRendererCount] = {
    "OpenGL",
    "Direct3D 9",
    "Direct3D 11",
    "PS3",
    "Null",
    "",
    "Xbox 360",
    "",
    "OpenGL ES 2",
    "",
    "",
    "OpenGL ES 3",
    "PS Vita",
    "PS4",
    "Xbox One",
    "PSM",
    "Metal",
    "OpenGL Core",
    "Direct3D 12",
    "Nintendo 3DS",
    "Wii U",
};

// A steady clock does not jump when the system time is set, but its start is arbitrary: use only
// differences of two results.
double SecondsNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const Matrix4x4f& IdentityMatrix()
{
    static const Matrix4x4f identity;
    return identity;
}
} // namespace

// ---- Frame statistics ----

void GfxDeviceStats::SetScreenParams(int width, int height, int perSampleBytesA, int perPixelBytes,
                                     int perSampleBytesB, int samples)
{
    screenWidth = width;
    screenHeight = height;
    // A negative argument keeps the value from an earlier call; width and height are taken as
    // given.
    if (perSampleBytesA >= 0)
        screenBytesPerSampleA = perSampleBytesA;
    if (perPixelBytes >= 0)
        screenBytesPerPixel = perPixelBytes;
    if (perSampleBytesB >= 0)
        screenBytesPerSampleB = perSampleBytesB;
    if (samples >= 0)
        screenSamples = samples;
    // Widening the first factor makes the whole product 64-bit. For 1920 x 1080 with 4 + 4 bytes
    // per sample, 4 bytes per pixel and 4 samples it is 2073600 * (8 * 4 + 4) = 74649600; 0
    // samples count as 1.
    screenMemory = int64_t(screenWidth) * screenHeight *
                   (int64_t(screenBytesPerSampleA + screenBytesPerSampleB) * std::max(screenSamples, 1) +
                    screenBytesPerPixel);
}

// Clears the per-frame figures. Running totals such as clears, texture uploads and frames begun,
// and the screen figures, are left alone.
void GfxDeviceStats::ResetFrame()
{
    generalDrawCalls = generalPrimitives = generalVertices = 0;
    plain = DrawStats();
    batched = DrawStats();
    frameStatCounter = 0;
    shadowCasters = 0;
    drawCalls = 0;
    timerRunning = false;
    startTime = frameTime = workerTime = batchingTime = 0.0;
}

// Copies the fields that ResetFrame clears except timerRunning, so restoring saved counters
// neither starts nor stops the timer.
void GfxDeviceStats::CopyFrameCounters(const GfxDeviceStats& other)
{
    generalDrawCalls = other.generalDrawCalls;
    generalPrimitives = other.generalPrimitives;
    generalVertices = other.generalVertices;
    plain = other.plain;
    batched = other.batched;
    frameStatCounter = other.frameStatCounter;
    shadowCasters = other.shadowCasters;
    drawCalls = other.drawCalls;
    startTime = other.startTime;
    frameTime = other.frameTime;
    workerTime = other.workerTime;
    batchingTime = other.batchingTime;
}

// ---- Geometry jobs ----

namespace
{
// The queue runs plain job functions: this one calls the geometry job over its data block.
void RunGeometryJob(void* userData)
{
    GeometryJobTasks::Job& job = *static_cast<GeometryJobTasks::Job*>(userData);
    job.function(job.data);
}

// The caller's data block is used when there is one and then has to outlive the job; otherwise the
// job's own block is, which ties job.data to the job's address.
GeometryJobTasks::Job& AddJob(GeometryJobTasks::Entry& entry, GeometryJobFunc* function,
                              GeometryJobData* callerData)
{
    GeometryJobTasks::Job& job = entry.queued.emplace_back();
    job.function = function;
    job.data = callerData != nullptr ? callerData : &job.ownData;
    return job;
}
} // namespace

// The masked index finds the slot and the whole fence is then compared, so a stale fence whose
// slot has been reused is not taken for the new one.
bool GeometryJobTasks::IsOutstanding(GeometryJobFence fence) const
{
    const size_t index = fence & IDFreeList::kIndexMask;
    return index < m_Entries.size() && m_Entries[index].busy && m_Entries[index].fence == fence;
}

size_t GeometryJobTasks::GetOutstandingCount() const
{
    size_t count = 0;
    for (const Entry& e : m_Entries)
        count += e.busy ? 1 : 0;
    return count;
}

GeometryJobTasks::Entry& GeometryJobTasks::Prepare(GfxDevice& device, GeometryJobFence fence,
                                                   JobBatchDispatcher* dispatcher)
{
    const size_t index = fence & IDFreeList::kIndexMask;
    if (m_Entries.size() <= index)
        m_Entries.resize(std::max<size_t>(index + 1, kMinimumEntryCount));
    Entry& entry = m_Entries[index];
    // A fence scheduled again before its end: its earlier work is waited for and unmapped,
    // so no mapping is lost.
    if (entry.busy)
    {
        // The earlier job may still wait in the dispatcher's unsent batch, and Finish would then
        // wait for work that has not been started.
        if (dispatcher != nullptr)
            dispatcher->KickJobs();
        Finish(device, entry);
    }
    entry.busy = true;
    entry.fence = fence;
    return entry;
}

// Waits for the entry's jobs, ends the mappings they wrote to, gives back the dynamic chunk if
// this entry holds it, and empties the entry. The order matters, since memory must not be unmapped
// under a running job. An idle entry returns at once, so it can be called again.
void GeometryJobTasks::Finish(GfxDevice& device, Entry& entry)
{
    if (!entry.busy)
        return;
    // The jobs write into the mapped memory until their group completes.
    SyncFence(entry.jobs);
    if (entry.vertexBuffer != nullptr || entry.indexBuffer != nullptr)
    {
        if (entry.vertexBuffer != nullptr)
            device.EndWriteVertices(entry.vertexBuffer, entry.vertexBytes);
        if (entry.indexBuffer != nullptr)
            device.EndWriteIndices(entry.indexBuffer, entry.indexCount);
    }
    if (m_ChunkEntry == &entry)
    {
        device.GetDynamicVBO().ReleaseChunk(m_Chunk, entry.dynamicVertexCount, entry.dynamicIndexCount);
        m_Chunk = DynamicVBOChunkHandle();
        m_ChunkEntry = nullptr;
    }
    // Cleared so that the next use of this slot does not end a mapping it never opened.
    entry.vertexBuffer = nullptr;
    entry.indexBuffer = nullptr;
    entry.vertexBytes = entry.indexCount = 0;
    entry.dynamicVertexCount = entry.dynamicIndexCount = 0;
    entry.queued.clear(); // keeps its storage for the next use of the index
    entry.busy = false;
}

void GeometryJobTasks::FinishFence(GfxDevice& device, GeometryJobFence fence)
{
    if (IsOutstanding(fence))
        Finish(device, m_Entries[fence & IDFreeList::kIndexMask]);
}

void GeometryJobTasks::FinishOpenChunk(GfxDevice& device)
{
    if (m_ChunkEntry != nullptr)
        Finish(device, *m_ChunkEntry);
}

void GeometryJobTasks::FinishAll(GfxDevice& device)
{
    for (Entry& entry : m_Entries)
        Finish(device, entry);
}

// ---- State and lifecycle ----

GfxDevice::GfxDevice()
{
    m_BuiltinParamValues.Reset();
    m_Stats = GfxDeviceStats();
    m_SavedStats = GfxDeviceStats();
    ResetSharedState();
    m_Imm = new ImmediateModeGeometry(*this);
    // Each head is an extra GfxBuffer in a circular list: walks start at its next link and stop on
    // coming back to it.
    m_IndexBufferList = new GfxBuffer();
    m_VertexBufferList = new GfxBuffer();
}

GfxDevice::GfxDevice(GfxDeviceRenderer renderer) : GfxDevice()
{
    m_Renderer = renderer;
}

// Drops the dynamic buffer and default buffer pointers without freeing them, so it belongs where
// the device owns neither, as in the constructor.
void GfxDevice::ResetSharedState()
{
    m_Stats.ResetFrame();
    m_SavedStats.ResetFrame();
    m_InsideFrame = false;
    m_IsRecording = false;
    m_UserStencilRef = 0;
    m_InvertProjectionMatrix = false;
    m_UserBackfaceMode = false;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_BackEndValue = 0;
    m_BackEndWord = -1;
    m_ForcedCullMode = -1;
    m_DynamicVBO = nullptr;
    m_DefaultVertexBuffers[0] = m_DefaultVertexBuffers[1] = nullptr;
}

// For a back end to call while it is still whole, because DeleteVertexBuffer has to reach its own
// implementation and virtual calls from the base destructor no longer do. m_Imm becomes null, so
// the destructor's own delete then has no effect.
void GfxDevice::OnDelete()
{
    delete m_Imm;
    m_Imm = nullptr;
    for (VertexBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

GfxDevice::~GfxDevice()
{
    // A back end that did not call OnDelete still frees the immediate-mode geometry; its
    // default buffers are its own and it deleted them with its storage.
    delete m_Imm;
    m_Imm = nullptr;
    // Must come before the dynamic buffer is deleted: finishing an entry with an open chunk goes
    // through GetDynamicVBO, which would otherwise create a new buffer.
    EndGeometryJobFrame();
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
    // Buffers still alive are unlinked from the heads before those go.
    for (GfxBuffer* head : {m_IndexBufferList, m_VertexBufferList})
    {
        // Unlinks the head's neighbour until the head is alone, so that surviving buffers hold no
        // link to a freed head.
        while (head != nullptr && head->IsInList())
            head->m_ListNext->Unlink();
        delete head;
    }
    m_IndexBufferList = m_VertexBufferList = nullptr;
}

// ---- Operations ----

void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForcedCullMode = -1;
    if (m_Imm != nullptr)
        m_Imm->Invalidate();
}

// The state is invalidated at both ends, since what ran on the other side may have changed it.
// Nested calls are counted.
void GfxDevice::AcquireThreadOwnership()
{
    ++m_OwnershipDepth;
    InvalidateState();
}

void GfxDevice::ReleaseThreadOwnership()
{
    if (m_OwnershipDepth > 0)
        --m_OwnershipDepth;
    InvalidateState();
}

void GfxDevice::Clear(uint32_t, const ColorRGBAf&, float, int)
{
    ++m_Stats.clears;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // Needed for correctness as well as speed: the negations below toggle, so a repeated call with
    // the same value would undo them.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    projection[5] = -projection[5];
    projection[13] = -projection[13];
}

// Answers the same static object for any description, so callers must not delete it or tell states
// apart by the pointer.
DeviceBlendState* GfxDevice::CreateBlendState(const GfxBlendState&)
{
    return &gBaseBlendState;
}

DeviceDepthState* GfxDevice::CreateDepthState(const GfxDepthState&)
{
    return &gBaseDepthState;
}

DeviceStencilState* GfxDevice::CreateStencilState(const GfxStencilState&)
{
    return &gBaseStencilState;
}

DeviceRasterState* GfxDevice::CreateRasterState(const GfxRasterState&)
{
    return &gBaseRasterState;
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    SetWorldMatrix(matrix);
    // Bit 2 of the type marks an odd negative scale: type 4 passes true, type 3 passes false.
    SetOddNegativeScale(((type >> 2) & 1) != 0);
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    return IdentityMatrix();
}

const Matrix4x4f& GfxDevice::GetWorldMatrix() const
{
    return IdentityMatrix();
}

const Matrix4x4f& GfxDevice::GetViewMatrix() const
{
    return IdentityMatrix();
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix() const
{
    return IdentityMatrix();
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const
{
    return GetProjectionMatrix();
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLTextureCoords,
                                                bool invertY) const
{
    if (usesOpenGLTextureCoords)
        return;
    // Elements 1, 5, 9 and 13 form the y row of the column-major matrix, so negating them flips y.
    if (invertY)
        for (int i : {1, 5, 9, 13})
            m[i] = -m[i];
    // Maps clip depth from -w..w to 0..w by z' = 0.5 * z + 0.5 * w: z = -w gives 0 and z = w gives
    // w.
    for (int column = 0; column < 4; ++column)
        m[column * 4 + 2] = 0.5f * m[column * 4 + 2] + 0.5f * m[column * 4 + 3];
}

void GfxDevice::SetLODFade(float fade)
{
    // Quantises the fade down to sixteenths, with 15 as the top step: 0.53 gives floor(8.48) / 16
    // = 0.5, and 1.0 gives 15 / 16 = 0.9375 rather than 1.
    const float q = std::min(std::floor(fade * 16.0f), 15.0f);
    m_BuiltinParamValues.SetVectorParam(kShaderVecLODFade, Vector4f(fade, q / 16.0f, 0.0f, 0.0f));
}

// Repacks the records into one list, with a padded slot of floats for each, and hands it to the
// device in a single call. Records it cannot represent are skipped and the others still apply.
void ApplyMaterialPropertyRecords(GfxDevice& device, const MaterialPropertyRecord* records,
                                  size_t recordCount, const float* values, size_t valueCount)
{
    if (records == nullptr || recordCount == 0)
        return;
    // Every record gets a whole slot: the devices read a vector's four floats whatever its
    // width, and a float at the end of the block must not leave them reading past it.
    dynamic_array<ShaderPropertyListEntry> entries(kMemTempAlloc);
    dynamic_array<float> slots(kMemTempAlloc);
    entries.reserve(recordCount);
    for (const MaterialPropertyRecord* p = records; p != records + recordCount; ++p)
    {
        const size_t size = size_t(p->rows) * p->cols;
        // Checking the offset first keeps valueCount - p->offset from wrapping, so the copy below
        // stays inside the value block. Array records are skipped here too.
        if (p->arraySize != 1 || size == 0 || values == nullptr || p->offset > valueCount ||
            size > valueCount - p->offset)
            continue;
        ShaderPropertyListEntry entry;
        entry.nameId = p->name.index;
        // In bytes, although the slots are counted in floats: an entry after one vector starts at
        // 16, after one matrix at 64.
        entry.valueOffset = uint32_t(slots.size() * sizeof(float));
        size_t slot = 4;
        if (p->texDim != 0)
        {
            // The one float holds the texture's ID bits, copied as they are.
            entry.textureDimension = p->texDim;
            entry.columnCount = 1;
        }
        else if (p->rows == 4 && p->cols == 4)
        {
            entry.kind = kShaderPropertyMatrix;
            slot = 16;
        }
        else if (p->rows == 1 && p->cols <= 4)
        {
            entry.kind = kShaderPropertyVector;
            // Narrower vectors than four travel as four (zero beyond their width); a single
            // float stays one, which the devices write into its parameter's first component.
            entry.columnCount = p->cols == 1 ? 1 : 4;
        }
        else
            continue;
        const size_t start = slots.size();
        slots.resize_initialized(start + slot, 0.0f);
        std::memcpy(slots.begin() + start, values + p->offset, size * sizeof(float));
        entries.push_back(entry);
    }
    if (entries.empty())
        return;
    // The pointers are taken after the last append, when the arrays can no longer move. The arrays
    // end with this function, so the device must not keep the pointers.
    ShaderPropertyList list;
    list.entries = entries.begin();
    list.count = int(entries.size());
    list.values = reinterpret_cast<const uint8_t*>(slots.begin());
    list.valueSize = slots.size() * sizeof(float);
    device.ApplyShaderPropertyList(list);
}

void GfxDevice::SetMaterialProperties(const MaterialPropertyRecords& block)
{
    ApplyMaterialPropertyRecords(*this, block.GetPropertiesBegin(), block.GetPropertyCount(),
                                 block.GetBufferBegin(),
                                 size_t(block.GetBufferEnd() - block.GetBufferBegin()));
}

GpuProgram* GfxDevice::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    // No program class here: texts for this device make nothing; empty, "!!error" and
    // unknown texts are reported.
    GpuProgramTarget target = GetCurrentGpuProgramTarget();
    target.renderer = m_Renderer;
    return CreateGpuProgramFromSource(source, output, target, GpuProgramFactory());
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

// Maps each instruction's buffers on the calling thread and queues one job per instruction, to run
// once its dependsOn has completed. The mappings stay open until EndGeometryJob,
// EndGeometryJobFrame or a reuse of the fence finishes the entry.
void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc* function, GeometryJobInstruction* instructions,
                                     int count)
{
    if (function == nullptr || instructions == nullptr || count <= 0)
        return;
    // The jobs go to the queue in batches of 64.
    JobBatchDispatcher dispatcher(0, 64);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        GeometryJobTasks::Entry& entry = m_GeometryJobs.Prepare(*this, instruction.fence, &dispatcher);
        GeometryJobTasks::Job& job = AddJob(entry, function, instruction.data);
        GeometryJobData& data = *job.data;
        // Cleared first because the block may be the caller's. A job function has to test these
        // pointers: they stay null when there is no buffer or mapping failed, while the sizes of a
        // named buffer are still filled in.
        data.vertexData = nullptr;
        data.indexData = nullptr;
        if (instruction.vertexBuffer != nullptr)
        {
            data.vertexData = BeginWriteVertices(instruction.vertexBuffer, instruction.vertexOffset,
                                                 instruction.vertexSize);
            if (data.vertexData != nullptr)
            {
                entry.vertexBuffer = instruction.vertexBuffer;
                entry.vertexBytes = instruction.vertexSize;
            }
            // A size in bytes here; the dynamic variant puts a vertex count in the same field.
            data.vertexCountOrSize = instruction.vertexSize;
        }
        if (instruction.indexBuffer != nullptr)
        {
            data.indexData =
                BeginWriteIndices(instruction.indexBuffer, instruction.firstIndex, instruction.indexCount);
            if (data.indexData != nullptr)
            {
                entry.indexBuffer = instruction.indexBuffer;
                entry.indexCount = instruction.indexCount;
            }
            data.indexCount = instruction.indexCount;
        }
        dispatcher.ScheduleJobDepends(entry.jobs, &RunGeometryJob, &job, instruction.dependsOn);
    }
    dispatcher.KickJobs();
}

// Lays the output of all instructions out in one chunk of the dynamic buffer and runs them as one
// job group. The fence and dependsOn of instruction 0 serve for all; those of the others are not
// read. If no chunk can be had the jobs still run, with null pointers.
void GfxDevice::ScheduleDynamicGeometryJobs(GeometryJobFunc* function, GeometryJobInstruction* instructions,
                                            int count, GfxPrimitiveType topology,
                                            DynamicVBOChunkHandle* chunk)
{
    if (function == nullptr || instructions == nullptr || count <= 0 || chunk == nullptr)
        return;
    // Jobs run larger first: fewer than 128 instructions are ordered by the size word the
    // caller left in their data. The chunk is sized over the order it is filled in, so every
    // instruction's block lies inside it whatever the strides.
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    if (count < 128)
    {
        // Read before the loop further down overwrites the same field with the vertex count.
        auto sizeWord = [&](int i)
        { return instructions[i].data != nullptr ? instructions[i].data->vertexCountOrSize : 0u; };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sizeWord(a) > sizeWord(b); });
    }
    // Each instruction's vertices start at the running offset rounded up to its stride.
    std::vector<uint32_t> vertexOffsets(count);
    std::vector<uint32_t> indexOffsets(count);
    // Kept in 64 bits so that totals beyond 32 bits are noticed below; the 32-bit offsets are used
    // only when a chunk was mapped.
    uint64_t bytes = 0;
    uint64_t indices = 0;
    for (int i : order)
    {
        const uint32_t stride = std::max(instructions[i].dynamicStride, 1u);
        // Three vertices of stride 12 end at byte 36; a following block of two with stride 16
        // starts at 48 and ends at 80. The rounding leaves each offset a whole multiple of its
        // stride.
        bytes = (bytes + stride - 1) / stride * stride;
        vertexOffsets[i] = uint32_t(bytes);
        bytes += uint64_t(stride) * instructions[i].dynamicVertexCount;
        indexOffsets[i] = uint32_t(indices);
        indices += instructions[i].dynamicIndexCount;
    }
    // The chunk is requested in vertices of instruction 0's stride: with stride 12 the 80 bytes
    // above round up to 84, which is 7 vertices.
    const uint32_t firstStride = std::max(instructions[0].dynamicStride, 1u);
    bytes = (bytes + firstStride - 1) / firstStride * firstStride;
    const uint32_t vertexCount = uint32_t(std::min<uint64_t>(bytes / firstStride, 0xFFFFFFFFu));

    // The dynamic geometry buffer has one chunk open at a time: one still open under an
    // earlier fence is finished before the next is taken.
    m_GeometryJobs.FinishOpenChunk(*this);
    GeometryJobTasks::Entry& target = m_GeometryJobs.Prepare(*this, instructions[0].fence);
    DynamicVBO& vbo = GetDynamicVBO();
    const bool mapped = bytes <= 0xFFFFFFFFu && indices <= 0xFFFFFFFFu && (bytes > 0 || indices > 0) &&
                        vbo.GetChunk(firstStride, vertexCount, uint32_t(indices), topology, *chunk);
    if (mapped)
    {
        m_GeometryJobs.SetOpenChunk(*chunk, target);
        target.dynamicVertexCount = vertexCount;
        target.dynamicIndexCount = uint32_t(indices);
    }
    // Reserved up front: a job may point at its own data block, so moving the jobs during the
    // appends would leave that pointer behind.
    target.queued.reserve(target.queued.size() + size_t(count));
    for (int i : order)
    {
        GeometryJobTasks::Job& job = AddJob(target, function, instructions[i].data);
        GeometryJobData& data = *job.data;
        data.vertexData = mapped && chunk->vbPtr != nullptr && instructions[i].dynamicVertexCount > 0
                              ? static_cast<uint8_t*>(chunk->vbPtr) + vertexOffsets[i]
                              : nullptr;
        data.indexData = mapped && chunk->ibPtr != nullptr && instructions[i].dynamicIndexCount > 0
                             ? chunk->ibPtr + indexOffsets[i]
                             : nullptr;
        data.vertexCountOrSize = instructions[i].dynamicVertexCount;
        data.indexCount = instructions[i].dynamicIndexCount;
    }
    // One job group for all of them; below 2000 bytes the list stays on the stack.
    constexpr size_t kStackEntries = 2000 / sizeof(JobArrayEntry);
    JobArrayEntry stackList[kStackEntries];
    std::vector<JobArrayEntry> heapList;
    JobArrayEntry* list = stackList;
    if (size_t(count) > kStackEntries)
    {
        heapList.resize(size_t(count));
        list = heapList.data();
    }
    // The jobs added above are the last count in the queue; their addresses are taken now that
    // nothing more is appended.
    const size_t first = target.queued.size() - size_t(count);
    for (int k = 0; k < count; ++k)
        list[k] = JobArrayEntry{&RunGeometryJob, &target.queued[first + size_t(k)]};
    ScheduleJobArrayFenceDepends(target.jobs, list, unsigned(count), instructions[0].dependsOn);
}

// Blocks until the fence's jobs are done and their memory is unmapped. The ID can be released
// first because the entry keeps its own copy of the fence.
void GfxDevice::EndGeometryJob(GeometryJobFence fence)
{
    IDFreeList& fences = m_GeometryJobs.GetFences();
    if (fences.IsAllocated(fence))
        fences.Release(fence);
    m_GeometryJobs.FinishFence(*this, fence);
}

// All work is finished before the IDs are released, so no new fence can be given an ID whose jobs
// still run.
void GfxDevice::EndGeometryJobFrame()
{
    m_GeometryJobs.FinishAll(*this);
    m_GeometryJobs.GetFences().ReleaseAll();
}

// Counts only between BeginFrameStats and EndFrameStats. One call adds 1 to calls, while drawCalls
// grows by the number passed.
void GfxDevice::AddBatchedDrawStats(int primitives, int vertices, int drawCalls)
{
    if (!m_Stats.timerRunning)
        return;
    ++m_Stats.batched.calls;
    m_Stats.batched.drawCalls += drawCalls;
    m_Stats.batched.primitives += primitives;
    m_Stats.batched.vertices += vertices;
}

void GfxDevice::AddDrawCallStats(int primitives, int vertices, int drawCalls)
{
    if (!m_Stats.timerRunning)
        return;
    ++m_Stats.plain.calls;
    m_Stats.plain.drawCalls += drawCalls;
    m_Stats.plain.primitives += primitives;
    m_Stats.plain.vertices += vertices;
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data != nullptr && data->ReleaseRef())
        delete data;
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr && data->ReleaseRef())
        delete data;
}

void GfxDevice::ReleaseSharedJobData(SharedJobData* data)
{
    if (data != nullptr && data->ReleaseRef())
        delete data;
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                        int depth, TextureDimension dimension,
                                                        RenderTextureFormat format, uint32_t createFlags)
{
    return RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID, int, int, int, TextureDimension,
                                                        DepthBufferFormat, uint32_t)
{
    return RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDevice::GetActiveRenderColorSurface(int)
{
    return GetBackBufferColorSurface();
}

RenderSurfaceHandle GfxDevice::GetActiveRenderDepthSurface()
{
    return GetBackBufferDepthSurface();
}

int GfxDevice::GetCurrentTargetWidth()
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface.IsValid() ? surface.object->width : 0;
}

int GfxDevice::GetCurrentTargetHeight()
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface.IsValid() ? surface.object->height : 0;
}

// The first surface is adopted by pointer. Later ones are copied into it, so handles to the back
// buffer keep pointing at the same object. Null drops the pointer without deleting it.
void GfxDevice::SetBackBufferColorSurface(RenderSurfaceBase* source)
{
    if (m_BackBufferColor == nullptr || source == nullptr)
        m_BackBufferColor = source;
    else
        CopyRenderSurfaceDesc(m_BackBufferColor, source);
}

void GfxDevice::SetBackBufferDepthSurface(RenderSurfaceBase* source)
{
    if (m_BackBufferDepth == nullptr || source == nullptr)
        m_BackBufferDepth = source;
    else
        CopyRenderSurfaceDesc(m_BackBufferDepth, source);
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colour)
{
    RenderSurfaceBase* surface = new RenderSurfaceBase();
    surface->colorSurface = colour ? 1 : 0;
    return surface;
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination != nullptr && source != nullptr && destination != source)
        *destination = *source;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    delete surface;
}

bool GfxDevice::IsRenderTargetConfigSupported(int width, int height, RenderTextureFormat, DepthBufferFormat)
{
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    if (TextureIdMap* map = TextureIdMap::Get())
        map->UpdateTexture(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    if (TextureIdMap* map = TextureIdMap::Get())
        map->RemoveTexture(texture);
}

void GfxDevice::UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int dataSize, int, int,
                                TextureFormat, int, uint32_t, TextureUsageMode, TextureColorSpace)
{
    ++m_Stats.textureUploads;
    // A negative size would become a huge value in the unsigned cast, so it adds no bytes; the
    // upload itself is still counted.
    if (dataSize > 0)
        m_Stats.textureUploadBytes += static_cast<uint64_t>(dataSize);
}

void GfxDevice::DeleteTexture(TextureID)
{
    ++m_Stats.textureDeletes;
}

void GfxDevice::BeginFrame()
{
    m_InsideFrame = true;
    ++m_Stats.framesBegun;
}

void GfxDevice::EndFrame()
{
    m_InsideFrame = false;
    ++m_Stats.framesEnded;
}

void GfxDevice::PresentFrame(void*)
{
    PresentBackBuffer();
}

void GfxDevice::PresentBackBuffer()
{
    ++m_Stats.framesPresented;
}

void GfxDevice::EndDynamicVBOFrame()
{
    GetDynamicVBO().EndFrame();
}

void GfxDevice::ImmediateShape(float x, float y, float z, float size, ImmediateShapeType shape)
{
    ImmediateModeGeometry::DrawShape(*this, x, y, z, size, shape);
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    if (m_Imm != nullptr)
        m_Imm->AddVertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_Imm != nullptr)
        m_Imm->GetCurrent().normal = Vector3f(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_Imm != nullptr)
        m_Imm->GetCurrent().color = ColorRGBAf(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_Imm != nullptr)
        for (Vector3f& uv : m_Imm->GetCurrent().texCoords)
            uv = Vector3f(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (m_Imm != nullptr && unit >= 0 && unit < ImmediateModeGeometry::kTexCoordCount)
        m_Imm->GetCurrent().texCoords[unit] = Vector3f(x, y, z);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (m_Imm != nullptr)
        m_Imm->Begin(type, channels);
}

void GfxDevice::ImmediateEnd()
{
    if (m_Imm != nullptr)
        m_Imm->End();
}

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetFrame();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.timerRunning = true;
    m_Stats.startTime = SecondsNow();
}

// Adds to frameTime, so several begin and end pairs add up until ResetFrame. Without a running
// timer it adds nothing.
void GfxDevice::EndFrameStats()
{
    if (m_Stats.timerRunning)
        m_Stats.frameTime += SecondsNow() - m_Stats.startTime;
    m_Stats.timerRunning = false;
}

// Together with RestoreFrameStats this lets work in between go uncounted: the later restore
// overwrites what it added. There is one saved set, so pairs do not nest.
void GfxDevice::SaveFrameStats()
{
    m_SavedStats.CopyFrameCounters(m_Stats);
}

void GfxDevice::RestoreFrameStats()
{
    m_Stats.CopyFrameCounters(m_SavedStats);
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::IssuePluginEvent(int eventId)
{
    SendGfxPluginRenderEvent(eventId);
}

// The callback may change device state, so it runs with ownership held, and the state is
// invalidated before and after it.
void GfxDevice::IssuePluginEventCallback(GfxPluginRenderEventFunc callback, int eventId)
{
    AcquireThreadOwnership();
    if (callback != nullptr)
        callback(eventId);
    ReleaseThreadOwnership();
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    static std::atomic<int32_t> s_LastComputeBufferID{0};
    return s_LastComputeBufferID.fetch_add(1) + 1;
}

void GfxDevice::InvokeVRDeviceEvent(int eventId)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->OnRenderThreadEvent(eventId);
}

void GfxDevice::InvokeVRDeviceUpdate(int eventId)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->OnRenderThreadEndFrame(eventId);
}

void* GfxDevice::InvokeVRDeviceQuery(int eventId)
{
    if (IVRDevice* vr = GetIVRDevice())
        return vr->OnRenderThreadEndEye(eventId);
    return nullptr;
}

namespace
{
DynamicVBOFactory s_DynamicVBOFactory = nullptr;
} // namespace

void SetDynamicVBOFactory(DynamicVBOFactory factory)
{
    s_DynamicVBOFactory = factory;
}

DynamicVBOFactory GetDynamicVBOFactory()
{
    return s_DynamicVBOFactory;
}

DynamicVBO* CreateDynamicVBOForDevice(GfxDevice& device, int mode, uint32_t minVertexBytes,
                                      uint32_t minIndexBytes)
{
    if (s_DynamicVBOFactory != nullptr)
        return s_DynamicVBOFactory(device, mode, minVertexBytes, minIndexBytes);
    return new DynamicGeometryBuffer(device, mode, minVertexBytes, minIndexBytes);
}

DynamicVBO* GfxDevice::CreateDynamicVBO()
{
    return CreateDynamicVBOForDevice(*this, 1);
}

// ---- Non-virtual helpers ----

TextureID GfxDevice::CreateTextureID()
{
    static std::atomic<int32_t> s_LastTextureID{0};
    return s_LastTextureID.fetch_add(1) + 1;
}

// Created on first use, and again after ReleaseDynamicVBO, so a reference must not be held across
// that call.
DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

void GfxDevice::ReleaseDynamicVBO()
{
    // Geometry jobs still writing into its open chunk finish first.
    m_GeometryJobs.FinishOpenChunk(*this);
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
}

void GfxDevice::RegisterIndexBuffer(IndexBuffer* buffer)
{
    if (buffer != nullptr)
        buffer->InsertAfter(*m_IndexBufferList);
}

void GfxDevice::RegisterVertexBuffer(VertexBuffer* buffer)
{
    if (buffer != nullptr)
        buffer->InsertAfter(*m_VertexBufferList);
}

void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer != nullptr)
        buffer->Unlink();
}

// ResetForLostDevice must leave the links alone, since the walk reads m_ListNext after the call.
// Only the two dynamic modes are reset here; ReloadAllBuffers resets all.
void GfxDevice::UnloadAllBuffers()
{
    for (GfxBuffer* head : {m_VertexBufferList, m_IndexBufferList})
        for (GfxBuffer* b = head->m_ListNext; b != head; b = b->m_ListNext)
            if (b->GetMode() == kGfxBufferModeDynamic || b->GetMode() == kGfxBufferModeDynamicNoDiscard)
                b->ResetForLostDevice();
}

void GfxDevice::ReloadAllBuffers()
{
    for (GfxBuffer* head : {m_VertexBufferList, m_IndexBufferList})
        for (GfxBuffer* b = head->m_ListNext; b != head; b = b->m_ListNext)
            b->ResetForLostDevice();
}

// Returns one of two lazily created buffers of 8-byte vertices that all hold the same two words.
// It grows when more vertices are asked for and does not shrink. The stride is written even when
// the result is null.
VertexBuffer* GfxDevice::GetDefaultVertexBuffer(int index, int vertexCount, uint32_t* outStride)
{
    const uint32_t kStride = 8;
    if (outStride != nullptr)
        *outStride = kStride;
    if (index < 0 || index > 1)
        return nullptr;
    VertexBuffer*& buffer = m_DefaultVertexBuffers[index];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    const size_t wanted = size_t(std::max(vertexCount, 1));
    if (buffer->GetBufferSize() >= wanted * kStride)
        return buffer;
    // Rounding up to a power of two keeps small increases from uploading again: 100 vertices make
    // 128, or 1024 bytes, and requests up to 128 then reuse the buffer.
    size_t count = 1;
    while (count < wanted)
        count <<= 1;
    uint32_t first = 0xFFFFFFFFu;
    uint32_t second = 0;
    if (index == 1)
    {
        first = 0x00FF0000u;
        second = 0x000000FFu;
        if (GetGraphicsCaps().usesOtherColorByteOrder)
            std::swap(first, second);
    }
    std::unique_ptr<uint32_t[]> data(new uint32_t[count * 2]);
    for (size_t i = 0; i < count; ++i)
    {
        data[i * 2] = first;
        data[i * 2 + 1] = second;
    }
    UpdateVertexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeDynamic, int(count * kStride), data.get(),
                       0);
    return buffer;
}

// On a target 100 high, y 10 with height 30 becomes y 60 with height 30. A rectangle from 80 to
// 110 reaches past the end and becomes y 0 with height 20, and one starting beyond it gets height
// 0.
RectInt GfxDevice::FlipRectForTarget(const RectInt& rect, int targetHeight)
{
    RectInt result = rect;
    result.y = std::max(targetHeight - rect.y - rect.height, 0);
    result.height = std::max((targetHeight - rect.y) - result.y, 0);
    return result;
}

// ---- Process-wide accessors ----

ColorRGBA32 ConvertToDeviceVertexColor(const ColorRGBA32& color)
{
    if (!GetGraphicsCaps().usesOtherColorByteOrder)
        return color;
    // Swapping red and blue is its own inverse, so the same call converts back.
    return ColorRGBA32(color.b, color.g, color.r, color.a);
}

// A device must be set before this is called, since the pointer is dereferenced as it is;
// IsGfxDevice tells whether one is.
GfxDevice& GetGfxDevice()
{
    return *gDevice;
}

bool IsGfxDevice()
{
    return gDevice != nullptr;
}

GfxDevice* SetGfxDevice(GfxDevice* device)
{
    GfxDevice* previous = gDevice;
    gDevice = device;
    return previous;
}

GfxDevice& GetRealGfxDevice()
{
    return gRealDevice != nullptr ? *gRealDevice : *gDevice;
}

bool IsRealGfxDeviceThread()
{
    return gRealDevice == nullptr || Thread::EqualsCurrentThreadID(gRealDeviceThread);
}

// Also makes the calling thread the device thread, so call it from the thread that will drive the
// device or follow it with SetRealGfxDeviceThreadOwnership there.
GfxDevice* SetRealGfxDevice(GfxDevice* device)
{
    GfxDevice* previous = gRealDevice;
    gRealDevice = device;
    gRealDeviceThread = Thread::GetCurrentThreadID();
    return previous;
}

void SetRealGfxDeviceThreadOwnership()
{
    gRealDeviceThread = Thread::GetCurrentThreadID();
}

void DestroyRealGfxDevice()
{
    delete gRealDevice;
    gRealDevice = nullptr;
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    gThreadingMode.store(mode);
}

GfxThreadingMode GetGfxThreadingMode()
{
    return GfxThreadingMode(gThreadingMode.load());
}

// The pointer stays set while the device is destroyed, so code run by its destructor can still
// reach it. The caps strings and the texture map go afterwards.
void DestroyGfxDevice()
{
    if (gDevice == nullptr)
        return;
    delete gDevice;
    gDevice = nullptr;
    GetGraphicsCaps().ReleaseStrings();
    TextureIdMap::Uninitialize();
}

const char* GetGfxDeviceRendererName(int renderer)
{
    // The table is indexed only within range; values without a name give an empty string, not the
    // fallback text.
    if (renderer < 0 || renderer >= kGfxRendererCount)
        return "Unknown device type";
    return kRendererNames[renderer];
}

// A renderer that is not listed, the OpenGL ones and Metal among them, answers false, so a new
// value has to be added here to answer true.
bool IsThreadableGfxDevice(int renderer)
{
    switch (renderer)
    {
    case kGfxRendererD3D9:
    case kGfxRendererD3D11:
    case kGfxRendererXenon:
    case kGfxRendererPSVita:
    case kGfxRendererPS4:
    case kGfxRendererXboxOne:
    case kGfxRendererD3D12:
    case kGfxRendererWiiU:
        return true;
    default:
        return false;
    }
}
