// Geometry jobs over the dynamic geometry buffer: block placement by stride, the larger-first
// order, and every block inside the chunk whatever the strides.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/ByteBufferTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using gfxtest::BytesIndexBuffer;
using gfxtest::BytesVertexBuffer;

using JobDevice = gfxtest::ByteBufferDevice<GfxDevice>;

// Collects the jobs in the order they ran. A job function receives nothing but its data pointer,
// so the record has to be global. No job queue exists in the tests that use it, and the order is
// read straight after scheduling.
std::vector<GeometryJobData*> gRun;
void RecordJob(GeometryJobData* data)
{
    gRun.push_back(data);
}

TEST(GeometryJobs, DynamicBlocksFollowTheirStridesAndLieInsideTheChunk)
{
    struct Job
    {
        // sizeWord is put into vertexCountOrSize before scheduling, where it decides the order of
        // the jobs. It is independent of the block's real size, and scheduling replaces it with
        // the vertex count.
        uint32_t stride, vertices, indices, sizeWord;
    };
    struct Case
    {
        std::vector<Job> jobs;
        std::vector<uint32_t> offsets; // per instruction, in the given order
        // Counted in vertices of the first job's stride, whichever job is placed first.
        uint32_t chunkVertices;
        std::vector<int> runOrder;
    };
    // In the last row the job of size 9 goes first and takes bytes 0 to 8. The two jobs of size 5
    // keep their given order: 16 bytes at 8, then 12 bytes at 24, already a multiple of 12. The
    // end is 36 bytes, or 4.5 vertices of 8, raised to 5.
    const Case cases[] = {
        // 36 bytes rounded up to 48 for the second stride; 96 bytes are 8 vertices of 12.
        {{{12, 3, 3, 0}, {16, 3, 6, 0}}, {0, 48}, 8, {0, 1}},
        // The larger job goes first: the 16-byte block at 0, the 4-byte one after it.
        {{{4, 1, 0, 1}, {16, 1, 0, 10}}, {16, 0}, 5, {1, 0}},
        {{{8, 2, 0, 5}, {12, 1, 0, 5}, {8, 1, 0, 9}}, {8, 24, 0}, 5, {2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        JobDevice device;
        std::vector<GeometryJobData> data(c.jobs.size());
        std::vector<GeometryJobInstruction> instructions(c.jobs.size());
        for (size_t i = 0; i < c.jobs.size(); ++i)
        {
            // A fixed fence number that does not come from the free list; it is ended by hand at
            // the bottom of the loop.
            instructions[i].fence = GeometryJobFence(5);
            instructions[i].data = &data[i];
            instructions[i].dynamicStride = c.jobs[i].stride;
            instructions[i].dynamicVertexCount = c.jobs[i].vertices;
            instructions[i].dynamicIndexCount = c.jobs[i].indices;
            data[i].vertexCountOrSize = c.jobs[i].sizeWord;
        }
        DynamicVBOChunkHandle chunk;
        // Must be emptied for each row, as the entries point into the previous row's data vector,
        // which is gone.
        gRun.clear();
        device.ScheduleDynamicGeometryJobs(&RecordJob, instructions.data(), int(instructions.size()),
                                           kPrimitiveTriangles, &chunk);
        ASSERT_NE(chunk.chunk, nullptr);
        EXPECT_EQ(chunk.chunk->vertexCount, c.chunkVertices);
        EXPECT_EQ(chunk.chunk->stride, c.jobs[0].stride);
        ASSERT_EQ(gRun.size(), c.jobs.size());
        // The start of the chunk is taken from the block expected at offset 0, which need not be
        // the first instruction: in the second row it is the second one.
        const uint8_t* base = nullptr;
        for (size_t i = 0; i < c.jobs.size(); ++i)
            if (c.offsets[i] == 0)
                base = static_cast<const uint8_t*>(data[i].vertexData);
        ASSERT_NE(base, nullptr);
        for (size_t k = 0; k < c.runOrder.size(); ++k)
        {
            const int i = c.runOrder[k];
            EXPECT_EQ(gRun[k], &data[size_t(i)]);
            // If a block lay before the base, the difference would wrap to a huge unsigned value
            // and fail the comparison.
            const uint32_t offset = uint32_t(static_cast<const uint8_t*>(data[size_t(i)].vertexData) - base);
            EXPECT_EQ(offset, c.offsets[size_t(i)]);
            // Both sides are bytes, though the strides differ. For the 12-byte block of the last
            // row this is 24 + 12 = 36 against 5 * 8 = 40.
            EXPECT_LE(offset + c.jobs[size_t(i)].stride * c.jobs[size_t(i)].vertices,
                      c.chunkVertices * c.jobs[0].stride);
            EXPECT_EQ(data[size_t(i)].vertexCountOrSize, c.jobs[size_t(i)].vertices);
            if (c.jobs[size_t(i)].indices == 0)
                EXPECT_EQ(data[size_t(i)].indexData, nullptr);
        }
        // The jobs have already run, yet the fence stays outstanding until it is ended explicitly.
        EXPECT_TRUE(device.GetGeometryJobTasks().IsOutstanding(5));
        device.EndGeometryJob(5);
        EXPECT_FALSE(device.GetGeometryJobTasks().IsOutstanding(5));
        device.GetDynamicVBO().FreeChunk(chunk);
    }
}
} // namespace

namespace
{
TEST(GeometryJobs, FencesFromTheListAreReleasedByTheirEndAndTheFrameEnd)
{
    JobDevice device;
    IDFreeList& fences = device.GetGeometryJobTasks().GetFences();
    GeometryJobFence ids[3];
    GeometryJobData data[3];
    GeometryJobInstruction instructions[3];
    DynamicVBOChunkHandle chunks[3];
    for (int i = 0; i < 3; ++i)
    {
        // These fences come from the list, so ending them also has to give their ids back, which
        // the checks on IsAllocated follow.
        ids[i] = fences.Allocate();
        instructions[i].fence = ids[i];
        instructions[i].data = &data[i];
        instructions[i].dynamicStride = 4;
        instructions[i].dynamicVertexCount = 1;
        device.ScheduleDynamicGeometryJobs(&RecordJob, &instructions[i], 1, kPrimitiveTriangles, &chunks[i]);
    }
    EXPECT_GE(device.GetGeometryJobTasks().GetEntryCount(), 128u);
    // Ends one fence by itself; the other two stay allocated and are left for the frame end to
    // release.
    device.EndGeometryJob(ids[0]);
    EXPECT_FALSE(fences.IsAllocated(ids[0]));
    EXPECT_TRUE(fences.IsAllocated(ids[1]));
    device.EndGeometryJobFrame();
    for (GeometryJobFence id : ids)
    {
        EXPECT_FALSE(fences.IsAllocated(id));
        EXPECT_FALSE(device.GetGeometryJobTasks().IsOutstanding(id));
        device.EndGeometryJob(id); // already finished: nothing
    }
    // A reused index comes with a new generation; the old fence stays finished.
    const GeometryJobFence reused = fences.Allocate();
    // The index part must match that of the last fence while the whole value differs. A holder of
    // the old value therefore cannot mistake the new fence for its own.
    EXPECT_EQ(reused & IDFreeList::kIndexMask, ids[2] & IDFreeList::kIndexMask);
    EXPECT_NE(reused, ids[2]);
    for (DynamicVBOChunkHandle& chunk : chunks)
        device.GetDynamicVBO().FreeChunk(chunk);
}
} // namespace

// With a job queue the jobs run on its workers; ending a fence waits for them before the
// memory they write is unmapped.
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Jobs that hold until the test opens the gate, so a fence is ended while they still run.
struct Gate
{
    // Plain fields such as this one and bytesPerUnit are set before any job is scheduled. The
    // atomics are the ones touched while workers, the test thread and the gate opener run side by
    // side.
    std::thread::id scheduler;
    std::atomic<bool> open{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> onScheduler{0};
    // For mapped jobs the count word is already a byte size, so 1 fits. For dynamic jobs it is a
    // vertex count: 3 vertices with 4 bytes per unit make 12 bytes.
    uint32_t bytesPerUnit = 1; // the data's count word times this is what a job writes
    std::atomic<bool> dependencyDone{false};
    // Also counts up in tests that have no dependency, because dependencyDone stays false there;
    // the number has a meaning only where a dependency sets the flag.
    std::atomic<int> ranBeforeDependency{0};
};
// Lets plain job functions and the recording devices reach the fixture's gate. It is set between
// SetUp and TearDown only, so no job may run and no recorded map or unmap may happen outside that
// span.
Gate* gGate = nullptr;

// Announces itself in started, holds until the gate opens, writes its block, and only then counts
// as finished. Because finished comes last, a count of n read elsewhere means that n jobs have
// completed their writes.
void GatedJob(GeometryJobData* data)
{
    Gate& gate = *gGate;
    if (std::this_thread::get_id() == gate.scheduler)
        gate.onScheduler.fetch_add(1);
    if (!gate.dependencyDone.load())
        gate.ranBeforeDependency.fetch_add(1);
    gate.started.fetch_add(1);
    while (!gate.open.load())
        std::this_thread::yield();
    if (data->vertexData != nullptr)
        std::memset(data->vertexData, 0x5A, size_t(data->vertexCountOrSize) * gate.bytesPerUnit);
    gate.finished.fetch_add(1);
}

// Gives up after 20 seconds and returns false, so a job that never starts fails the test instead
// of hanging it. The steady clock keeps the limit unaffected by changes to the system time.
template <typename Predicate> bool SpinUntil(Predicate predicate)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Records, at every unmap, how many jobs had finished.
class UnmapRecordingDevice : public JobDevice
{
public:
    void EndWriteVertices(VertexBuffer* buffer, size_t size) override
    {
        // Taken before the base class unmaps, so the entry shows how many jobs were done when the
        // memory was about to go away.
        finishedAtUnmap.push_back(gGate->finished.load());
        JobDevice::EndWriteVertices(buffer, size);
    }
    std::vector<int> finishedAtUnmap;
};

class QueuedGeometryJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The queue is global to the process; one left over from another test would make the
        // results depend on test order.
        ASSERT_FALSE(JobQueueExists());
        CreateJobQueue(2);
        m_Gate.scheduler = std::this_thread::get_id();
        gGate = &m_Gate;
    }
    void TearDown() override
    {
        // The order matters. A test that stopped at a failed assertion may have left jobs spinning
        // on the gate, so it opens before the queue is destroyed. The global pointer is cleared
        // last, because running jobs still read through it.
        m_Gate.open = true;
        DestroyJobQueue();
        gGate = nullptr;
    }
    // Once a job runs on a worker, the gate opens from another thread while the test thread
    // is ending the fence: the end must wait for the jobs.
    template <typename End> void EndWhileRunning(End end)
    {
        // Without this wait the fence could be ended before a worker had picked the job up, and
        // the case of a running job would not be tested.
        ASSERT_TRUE(SpinUntil([&] { return m_Gate.started.load() > 0; }));
        // The gate is still closed, so no job can have got past its loop.
        EXPECT_EQ(m_Gate.finished.load(), 0);
        std::thread opener(
            [&]
            {
                // Gives the test thread time to enter end() first. An end that did not wait would
                // unmap during this pause and record 0 finished jobs.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                m_Gate.open = true;
            });
        end();
        // Joined before the lambda's captured references and the thread object go out of scope;
        // destroying a joinable std::thread terminates the program.
        opener.join();
    }
    Gate m_Gate;
};

TEST_F(QueuedGeometryJobs, MappedJobsRunOnWorkersAndTheirEndWaitsBeforeUnmapping)
{
    UnmapRecordingDevice device;
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferModeDynamic, 16, nullptr, 0);
    // Taken from the free list, so that the end of the test can check that ending the fence gives
    // it back.
    const GeometryJobFence fence = device.GetGeometryJobTasks().GetFences().Allocate();
    GeometryJobData data;
    GeometryJobInstruction instruction;
    instruction.fence = fence;
    instruction.data = &data;
    instruction.vertexBuffer = buffer;
    // Maps bytes 4 to 11 of the 16, which leaves four bytes on either side to show a write at a
    // wrong offset.
    instruction.vertexOffset = 4;
    instruction.vertexSize = 8;

    device.ScheduleGeometryJobs(&GatedJob, &instruction, 1);
    EXPECT_TRUE(device.GetGeometryJobTasks().IsOutstanding(fence));
    EndWhileRunning([&] { device.EndGeometryJob(fence); });

    EXPECT_EQ(m_Gate.onScheduler.load(), 0) << "the job ran on the scheduling thread";
    // One entry means one unmap, and its value 1 means the job was done by then. An early unmap
    // would give 0.
    EXPECT_EQ(device.finishedAtUnmap, std::vector<int>{1}) << "unmapped before the job finished";
    const std::vector<uint8_t>& bytes = static_cast<BytesVertexBuffer*>(buffer)->bytes;
    const std::vector<uint8_t> expected = {0,    0,    0,    0,    0x5A, 0x5A, 0x5A, 0x5A,
                                           0x5A, 0x5A, 0x5A, 0x5A, 0,    0,    0,    0};
    EXPECT_EQ(bytes, expected);
    EXPECT_FALSE(device.GetGeometryJobTasks().GetFences().IsAllocated(fence));
    EXPECT_FALSE(device.GetGeometryJobTasks().IsOutstanding(fence));
    device.DeleteVertexBuffer(buffer);
}

// A fence scheduled again before its end (here twice in one call, its first job still
// pending in the batch) first waits for and unmaps its earlier work: no mapping is lost.
TEST_F(QueuedGeometryJobs, AFenceScheduledAgainFinishesItsEarlierWorkFirst)
{
    UnmapRecordingDevice device;
    // Open from the start: scheduling itself has to wait for the first job here, and with a closed
    // gate the test thread would never get on to open it.
    m_Gate.open = true;
    VertexBuffer* buffers[2] = {device.CreateVertexBuffer(), device.CreateVertexBuffer()};
    const GeometryJobFence fence = device.GetGeometryJobTasks().GetFences().Allocate();
    GeometryJobData data[2];
    GeometryJobInstruction instructions[2];
    for (int i = 0; i < 2; ++i)
    {
        device.UpdateVertexBuffer(buffers[i], kGfxBufferModeDynamic, kGfxBufferModeDynamic, 4, nullptr, 0);
        instructions[i].fence = fence;
        instructions[i].data = &data[i];
        instructions[i].vertexBuffer = buffers[i];
        instructions[i].vertexSize = 4;
    }
    device.ScheduleGeometryJobs(&GatedJob, instructions, 2);
    // This entry was made inside the scheduling call: the second instruction found the fence in
    // use, so the first job was waited for and its buffer unmapped. The second buffer stays mapped
    // until the fence is ended, which adds the 2.
    EXPECT_EQ(device.finishedAtUnmap, std::vector<int>{1});
    device.EndGeometryJob(fence);
    EXPECT_EQ(device.finishedAtUnmap, (std::vector<int>{1, 2}));
    for (VertexBuffer* buffer : buffers)
    {
        EXPECT_EQ(static_cast<BytesVertexBuffer*>(buffer)->bytes, std::vector<uint8_t>(4, 0x5A));
        device.DeleteVertexBuffer(buffer);
    }
}

TEST_F(QueuedGeometryJobs, DynamicJobsShareOneGroupAndTheChunkIsReleasedAfterAllOfThem)
{
    UnmapRecordingDevice device;
    // Each dynamic vertex is 4 bytes, so a job fills its whole block and the byte check at the end
    // covers the full chunk.
    m_Gate.bytesPerUnit = 4;
    const GeometryJobFence fence = device.GetGeometryJobTasks().GetFences().Allocate();
    GeometryJobData data[2];
    GeometryJobInstruction instructions[2];
    for (int i = 0; i < 2; ++i)
    {
        instructions[i].fence = fence;
        instructions[i].data = &data[i];
        instructions[i].dynamicStride = 4;
        // Blocks of 2 and 3 vertices, 8 and 12 bytes, which fill 20 bytes, or 5 vertices of stride
        // 4, without a gap.
        instructions[i].dynamicVertexCount = uint32_t(2 + i);
    }
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&GatedJob, instructions, 2, kPrimitiveTriangles, &chunk);
    ASSERT_NE(chunk.vbPtr, nullptr);
    // Kept from before the fence is ended, as that releases the chunk; the bytes are compared
    // through this pointer afterwards.
    const uint8_t* vertices = static_cast<const uint8_t*>(chunk.vbPtr);
    // Drops whatever was recorded during scheduling, so the list holds only the unmaps caused by
    // ending the fence.
    device.finishedAtUnmap.clear();
    EndWhileRunning([&] { device.EndGeometryJob(fence); });

    // The chunk's buffer is unmapped once, after both jobs.
    EXPECT_EQ(device.finishedAtUnmap, std::vector<int>{2});
    EXPECT_EQ(chunk.chunk->vertexCount, 5u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(vertices[i], 0x5A) << "byte " << i;
    device.GetDynamicVBO().FreeChunk(chunk);
}

TEST_F(QueuedGeometryJobs, AJobWaitsForTheGroupItDependsOn)
{
    UnmapRecordingDevice device;
    m_Gate.open = true;
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferModeDynamic, 4, nullptr, 0);
    // Runs the same check through both scheduling calls, since each one has to pass the dependency
    // on to its job.
    for (bool dynamic : {false, true})
    {
        SCOPED_TRACE(dynamic ? "dynamic" : "mapped");
        // The dependency holds until the test releases it.
        static std::atomic<bool> release;
        release = false;
        m_Gate.dependencyDone = false;
        // Reset per pass so that the checks for 0 and then 1 hold again. ranBeforeDependency is
        // not reset, as it must stay 0 throughout.
        m_Gate.started = 0;
        JobFence dependency;
        ScheduleJobFence(
            dependency,
            [](void*)
            {
                while (!release.load())
                    std::this_thread::yield();
                gGate->dependencyDone = true;
            },
            nullptr);
        const GeometryJobFence fence = device.GetGeometryJobTasks().GetFences().Allocate();
        GeometryJobData data;
        GeometryJobInstruction instruction;
        instruction.fence = fence;
        instruction.data = &data;
        // Assigned after ScheduleJobFence, so that the instruction gets the fence of the scheduled
        // dependency and not an empty one.
        instruction.dependsOn = dependency;
        DynamicVBOChunkHandle chunk;
        if (dynamic)
        {
            instruction.dynamicStride = 4;
            instruction.dynamicVertexCount = 1;
            device.ScheduleDynamicGeometryJobs(&GatedJob, &instruction, 1, kPrimitiveTriangles, &chunk);
        }
        else
        {
            instruction.vertexBuffer = buffer;
            instruction.vertexSize = 4;
            device.ScheduleGeometryJobs(&GatedJob, &instruction, 1);
        }
        // Gives a job that ignores its dependency time to start. A correct run passes whatever the
        // timing, since the dependency cannot finish before release is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(m_Gate.started.load(), 0) << "started before its dependency";
        // Has to come before the fence is ended: that waits for the job, the job waits for the
        // dependency, and the dependency waits for this flag.
        release = true;
        device.EndGeometryJob(fence);
        EXPECT_EQ(m_Gate.started.load(), 1);
        EXPECT_EQ(m_Gate.ranBeforeDependency.load(), 0);
        // The dependency is synced before the next pass sets release back to false, which could
        // otherwise catch its loop still running.
        SyncFence(dependency);
        if (dynamic)
            device.GetDynamicVBO().FreeChunk(chunk);
    }
    device.DeleteVertexBuffer(buffer);
}
// Behind the threaded client the worker maps the real buffer and schedules the job; ending
// the fence there waits for the job before unmapping.
class ThreadableJobDevice : public JobDevice
{
public:
    ThreadableJobDevice() { m_IsThreadable = true; }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        // Recorded before the mapping itself; 0 shows that the memory was mapped while the job had
        // yet to finish.
        finishedAtMap.push_back(gGate->finished.load());
        return JobDevice::BeginWriteVertices(buffer, offset, size);
    }
    // The test thread reads it only after FinishRendering, when the worker has caught up.
    std::vector<int> finishedAtMap; // written on the device's worker thread
};

TEST_F(QueuedGeometryJobs, BehindTheThreadedClientTheWorkerMapsTheRealBufferAndWaitsForTheJobs)
{
    // The creator table is global, so the entry is kept here and put back at the end. The renderer
    // value merely picks the slot; the device created through it is the byte-buffer one.
    const GfxDeviceCreator previous = GetGfxDeviceCreator(kGfxRendererD3D11);
    SetGfxDeviceCreator(kGfxRendererD3D11, [](bool, int) -> GfxDevice* { return new ThreadableJobDevice(); });
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(device, nullptr);
    VertexBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferModeDynamic, 8, nullptr, 0);
    device->FinishRendering(); // the worker has made the real buffer

    const GeometryJobFence fence = device->GetGeometryJobTasks().GetFences().Allocate();
    GeometryJobData data;
    GeometryJobInstruction instruction;
    instruction.fence = fence;
    instruction.data = &data;
    instruction.vertexBuffer = buffer;
    instruction.vertexOffset = 2;
    instruction.vertexSize = 4;
    device->ScheduleGeometryJobs(&GatedJob, &instruction, 1);
    EndWhileRunning([&] { device->EndGeometryJob(fence); });
    // The worker ends the fence on its side, so the test waits for it here before reading its
    // records and the real buffer's bytes.
    device->FinishRendering();

    EXPECT_EQ(m_Gate.onScheduler.load(), 0);
    // The real buffer was mapped once, before the job ran: the job wrote into it directly.
    EXPECT_EQ(static_cast<ThreadableJobDevice*>(static_cast<GfxDeviceClient*>(device)->GetRealDevice())
                  ->finishedAtMap,
              std::vector<int>{0});
    const std::vector<uint8_t>& real =
        static_cast<BytesVertexBuffer*>(static_cast<ClientDeviceVertexBuffer*>(buffer)->client.realBuffer)
            ->bytes;
    // Offset 2 and size 4 cover bytes 2 to 5; the two bytes on each side stay untouched.
    EXPECT_EQ(real, (std::vector<uint8_t>{0, 0, 0x5A, 0x5A, 0x5A, 0x5A, 0, 0}));
    device->DeleteVertexBuffer(buffer);
    // Lets the worker carry out the deletion before the device is destroyed.
    device->FinishRendering();
    delete device;
    SetGfxDeviceCreator(kGfxRendererD3D11, previous);
    // The threading mode is global as well and is set to direct, so that later tests do not run
    // with the threaded one.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
} // namespace
