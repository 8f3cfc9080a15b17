/*
 * Executes a stream of graphics commands on the real device, either on a dedicated thread or on
 * the caller's own. CreateRealDevice must succeed before commands run; with a thread, it hands the
 * device context over and ThreadEntry takes it up before entering Run. Each pass reads one command
 * id from the current stream and dispatches it to its handler, which reads its own arguments from
 * that stream. Display lists redirect the current stream to recorded data, one level per nested
 * list. Progress flows back to the client through the read position, the semaphores and the atomic
 * fence counter.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceStates.h"

#include <cstring>
#include <new>

namespace
{
// Shared by all workers. Relaxed access carries the id alone and orders no other data, so seeing
// an id here does not mean that command's effects are visible.
std::atomic<std::uint32_t> s_LastCommand{0};

// Most commands do not publish the read position, so a reader that runs out of data has to
// publish what it consumed before it sleeps: otherwise a writer waiting for room in the
// ring would never see it. The worker thread is the only reader of its live stream.
thread_local ThreadedStreamBuffer* t_IdleStream = nullptr;
// Limits the idle hook to one publish until RunCommand finishes a command and clears the flag, so
// repeated idle calls do not signal again for nothing.
thread_local bool t_PublishedSinceCommand = false;
bool PublishReadPositionWhenIdle()
{
    if (t_IdleStream != nullptr && !t_PublishedSinceCommand)
    {
        t_IdleStream->SendReadSignal();
        t_PublishedSinceCommand = true;
    }
    return false;
}
// Payloads read through the scratch array arrive in pieces of this size. The client's writer has
// to split them with the same size and alignment.
const std::uint32_t kChunkSize = 4096;
const std::uint32_t kChunkAlignment = 4;
} // namespace

const char* const GfxDeviceWorker::kThreadName = "ZelvaGfxDeviceWorker";

std::uint32_t GfxDeviceWorker::GetLastCommand()
{
    return s_LastCommand.load(std::memory_order_relaxed);
}

GfxDeviceWorker::GfxDeviceWorker(int maxCallDepth, ThreadedStreamBuffer* commandQueue)
    : m_Scratch(kMemGfxThread), m_CurrentStream(commandQueue), m_LiveStream(commandQueue),
      m_PlaybackLists(kMemGfxThread), m_MaxCallDepth(maxCallDepth)
{
    m_PlaybackLists.resize_initialized(maxCallDepth > 0 ? size_t(maxCallDepth) : 0, nullptr);
    // Index 1 carries no role; it receives its one release as the others are made.
    m_Semaphores[1].Signal();
    // With a depth of zero or less no streams are allocated, and PushDisplayList then refuses
    // every list before it touches the null array.
    if (maxCallDepth > 0)
    {
        void* memory = malloc_internal(sizeof(ThreadedStreamBuffer) * maxCallDepth, 64, kMemGfxThread, 0,
                                       __FILE__, __LINE__);
        m_PlaybackStreams = static_cast<ThreadedStreamBuffer*>(memory);
        for (int i = 0; i < maxCallDepth; ++i)
            new (&m_PlaybackStreams[i]) ThreadedStreamBuffer();
    }
    m_OwnsContext = true;
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // The thread has to be gone before the device is destroyed, since it may still be executing
    // commands on it. Run leaves its loop only once m_Quit is set, so the shutdown command must be
    // queued before destruction.
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        delete_internal(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    if (m_Device != nullptr)
    {
        SetRealGfxDeviceThreadOwnership();
        DestroyRealGfxDevice();
        m_Device = nullptr;
    }
    if (m_PlaybackStreams != nullptr)
    {
        // The streams were built with placement new in one raw block, so each is destroyed by hand
        // before the block is freed.
        for (int i = 0; i < m_MaxCallDepth; ++i)
            m_PlaybackStreams[i].~ThreadedStreamBuffer();
        free_alloc_internal(m_PlaybackStreams, kMemGfxThread);
        m_PlaybackStreams = nullptr;
    }
}

void GfxDeviceWorker::ReportUnhandledCommand(std::uint32_t lastCommand, std::uint32_t command)
{
    ErrorString(
        Format("Gfx command not handled: %d (Last command: %d)", int(command), int(lastCommand)).c_str());
}

GfxDevice* GfxDeviceWorker::CreateRealDevice(int renderer, bool startThread, bool forceRef)
{
    // Direct3D 12 presents one frame later, so the client may run one present further ahead.
    if (renderer == kGfxRendererD3D12)
        ReleaseSemaphoreIndex(kPresentSemaphore);
    GfxDevice* device = CreateRealGfxDevice(static_cast<GfxDeviceRenderer>(renderer), forceRef);
    if (device == nullptr)
        return nullptr;
    m_Device = device;
    SetRealGfxDevice(device);
    if (startThread)
    {
        m_Thread = new (kMemGfxThread, false, alignof(Thread), __FILE__, __LINE__) Thread();
        m_Thread->SetName(kThreadName);
        // The context must be let go on this thread before the new one starts, because ThreadEntry
        // acquires it first thing. m_Device is already set by then for the same reason.
        m_Device->ReleaseContext();
        m_Thread->Run(&GfxDeviceWorker::ThreadEntry, this, 0, GetThreadProcessor());
        m_Thread->SetPriority(GetThreadPriority());
    }
    return device;
}

void* GfxDeviceWorker::ThreadEntry(void* data)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(data);
    // The variable is thread-local, so it has to be set here, on the worker thread, and before the
    // first read can go idle.
    t_IdleStream = worker->m_LiveStream;
    if (t_IdleStream != nullptr)
        t_IdleStream->SetReaderIdleHook(&PublishReadPositionWhenIdle);
    worker->m_Device->AcquireContext();
    SetRealGfxDeviceThreadOwnership();
    worker->m_Device->OnThreadedClientAttached(1);
    worker->Run();
    return nullptr;
}

void GfxDeviceWorker::Run()
{
    // The current stream is looked up anew for each command, so a handler that pushes or ends a
    // display list changes where the next one comes from.
    while (!m_Quit)
        RunCommand(*m_CurrentStream);
}

void GfxDeviceWorker::WaitForSemaphore(int index)
{
    m_Semaphores[index].WaitForSignal();
}

void GfxDeviceWorker::ReleaseSemaphoreIndex(int index)
{
    m_Semaphores[index].Signal();
}

void GfxDeviceWorker::WaitOnCPUFence(std::uint32_t fence)
{
    // The signed difference keeps the order right when the counter wraps: fence 2 with 0xFFFFFFFF
    // passed gives 3 and waits, while fence 5 with 7 passed gives -2 and returns. The loop
    // rechecks because a release may belong to an earlier fence.
    while (static_cast<std::int32_t>(fence - static_cast<std::uint32_t>(GetPassedFenceCount())) > 0)
        WaitForSemaphore(kFenceSemaphore);
}

void GfxDeviceWorker::GetFrameStats(GfxDeviceStats& stats)
{
    // Whoever writes m_PublishedStats must hold this lock too, or the copy could mix counters of
    // two frames.
    Mutex::AutoLock lock(m_StatsLock);
    stats.CopyFrameCounters(m_PublishedStats);
}

// The result can be null when a chunked read fails. A pointer into m_Scratch lasts only until the
// next large payload overwrites or reallocates it.
const void* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& stream, std::uint32_t size,
                                            bool byReference)
{
    if (byReference)
    {
        const void* address = GfxStreamReadAddress<const void>(stream);
        stream.SendReadSignal();
        return address;
    }
    // With a 1 MiB ring, 600 KiB goes through the scratch array and exactly 512 KiB is read in
    // place. Recorded lists already lie whole in memory, so during playback any size is read in
    // place.
    if (size > stream.GetBufferSize() / 2 && m_PlaybackDepth == 0)
    {
        m_Scratch.resize_uninitialized(size);
        if (!stream.ReadStreamingData(m_Scratch.data(), size, kChunkAlignment, kChunkSize))
            return nullptr;
        return m_Scratch.data();
    }
    // Publishing comes before the read: it frees the space consumed so far for a writer that needs
    // room for this payload, without giving up the payload's own bytes.
    stream.SendReadSignal();
    return GfxStreamReadBytes(stream, size);
}

bool GfxDeviceWorker::PushDisplayList(GfxDisplayList& list)
{
    // Takes over one reference from the caller, on failure too. With a maximum of 2, lists at
    // depths 0 and 1 play and a third nested one is refused.
    if (m_PlaybackDepth >= m_MaxCallDepth)
    {
        ErrorString(
            Format("Display list not played: more than %d nested display lists", m_MaxCallDepth).c_str());
        list.Release();
        return false;
    }
    m_PlaybackLists[m_PlaybackDepth] = &list;
    ThreadedStreamBuffer& playback = m_PlaybackStreams[m_PlaybackDepth];
    playback.CreateReadOnly(list.GetData(), list.GetSize());
    m_CurrentStream = &playback;
    ++m_PlaybackDepth;
    return true;
}

void GfxDeviceWorker::CallDisplayList(GfxDisplayList& list)
{
    list.AddRef();
    // Playback stops at the depth found on entry, not at zero, so a call made inside another list
    // leaves the outer one playing.
    const int outer = m_PlaybackDepth;
    if (!PushDisplayList(list))
        return;
    // The list's end command brings the depth back; a list cut short (no end command
    // left to read) is ended here all the same.
    while (m_PlaybackDepth > outer)
    {
        // Fetched again on each pass, since the previous command may have started a nested list or
        // ended one.
        ThreadedStreamBuffer& stream = *m_CurrentStream;
        if (!stream.HasData())
        {
            ExecuteEndDisplayList(stream);
            continue;
        }
        RunCommand(stream);
    }
}

void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const std::uint32_t command = GfxStreamRead<std::uint32_t>(stream);
    // Read before dispatch, because handlers that play a list run further commands and overwrite
    // the stored id.
    const std::uint32_t last = s_LastCommand.load(std::memory_order_relaxed);
    switch (command)
    {
#define GFX_WORKER_CASE(id, name, flags)                                                                     \
    case id:                                                                                                 \
        Execute##name(stream);                                                                               \
        if ((flags)&kGfxCmdWorkerPublish)                                                                    \
            stream.SendReadSignal();                                                                         \
        if ((flags)&kGfxCmdWait)                                                                             \
            SignalDone();                                                                                    \
        break;
        // The flags act on the stream the command was read from, even if its handler switched the
        // current one. The read position is published before the done signal, so a client woken by
        // it can already see the freed space.
        GFX_COMMAND_LIST(GFX_WORKER_CASE)
#undef GFX_WORKER_CASE
    default:
        ReportUnhandledCommand(last, command);
        break;
    }
    s_LastCommand.store(command, std::memory_order_relaxed);
    t_PublishedSinceCommand = false;
}
