#pragma once
// The device worker: owns the real device behind the device client. Threaded, it runs the
// thread "ZelvaGfxDeviceWorker", which reads the client's command stream and executes each
// command on the real device, releasing the done, present and fence semaphores the client
// waits on. Without a thread the worker still creates the real device.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

#include <atomic>
#include <cstdint>

class ThreadedStreamBuffer;

class GfxDeviceWorker
{
public:
    // Semaphore indices; 1 and 3 carry no role.
    enum
    {
        kPresentSemaphore = 0,
        kFenceSemaphore = 2,
        kDoneSemaphore = 4,
        kSemaphoreCount = 5
    };
    static const char* const kThreadName;

    GfxDeviceWorker(int maxCallDepth, ThreadedStreamBuffer* commandQueue);
    virtual ~GfxDeviceWorker();
    // Logs "Gfx command not handled: <command> (Last command: <lastCommand>)".
    virtual void ReportUnhandledCommand(std::uint32_t lastCommand, std::uint32_t command);
    virtual int GetThreadProcessor() const { return -1; }
    virtual ThreadPriority GetThreadPriority() const { return kNormalPriority; }
    // Runs commands from the current stream until the shutdown command.
    virtual void Run();

    // Creates the real device through the device factory and makes it the process-wide
    // real device; starts the worker thread when asked. Null when the factory fails (then
    // no thread is started).
    GfxDevice* CreateRealDevice(int renderer, bool startThread, bool forceRef);
    static void* ThreadEntry(void* worker);

    // Reads and executes one command.
    void RunCommand(ThreadedStreamBuffer& stream);
    // Plays a display list to its end on the calling thread (a client without thread);
    // holds a reference of its own while it plays.
    void CallDisplayList(GfxDisplayList& list);
    int GetPlaybackDepth() const { return m_PlaybackDepth; }

    // For the client.
    void WaitForDone() { WaitForSemaphore(kDoneSemaphore); }
    void WaitForSemaphore(int index);
    // Blocks while fence - passed fences > 0 (signed difference).
    void WaitOnCPUFence(std::uint32_t fence);
    void GetFrameStats(GfxDeviceStats& stats);
    GfxDevice* GetRealDevice() const { return m_Device; }
    bool IsThreaded() const { return m_Thread != nullptr; }
    std::int32_t GetPassedFenceCount() const { return m_PassedFences.load(std::memory_order_acquire); }
    std::uint32_t GetLastPresented() const { return m_LastPresented.load(std::memory_order_acquire); }
    bool OwnsContext() const { return m_OwnsContext; }
    Thread* GetThread() const { return m_Thread; }

    // The id of the last command executed by any worker.
    static std::uint32_t GetLastCommand();

private:
    void SignalDone() { ReleaseSemaphoreIndex(kDoneSemaphore); }
    void ReportUnbuiltCommand(std::uint32_t command) { ReportUnhandledCommand(GetLastCommand(), command); }
    void ReleaseSemaphoreIndex(int index);
    // The mirror of the client's payload writer: by reference (an address), chunked into the
    // scratch array (large, outside display lists) or in place in the stream.
    const void* ReadBufferData(ThreadedStreamBuffer& stream, std::uint32_t size, bool byReference);
    // Makes the list's recorded data the stream the loop reads, one playback level down;
    // with every level in use the list is not played and its reference is dropped.
    bool PushDisplayList(GfxDisplayList& list);
    // The index and vertex buffers' one reader each for Update, EndWrite and Delete: Client is
    // the client-side buffer type, the member pointers the real device's calls for Buffer.
    template <typename Client, typename Buffer>
    void UpdateRealBuffer(ThreadedStreamBuffer& stream,
                          void (GfxDevice::*update)(Buffer*, GfxBufferMode, GfxBufferMode, int, const void*,
                                                    uint32_t));
    template <typename Client, typename Buffer>
    void EndWriteRealBuffer(ThreadedStreamBuffer& stream, const char* error, std::uint32_t elementBytes,
                            void* (GfxDevice::*begin)(Buffer*, size_t, size_t),
                            void (GfxDevice::*end)(Buffer*, size_t));
    template <typename Client, typename Buffer>
    void DeleteRealBuffer(ThreadedStreamBuffer& stream, void (GfxDevice::*deleteOnDevice)(Buffer*));

#define GFX_WORKER_DECLARE(id, name, flags) void Execute##name(ThreadedStreamBuffer& stream);
    GFX_COMMAND_LIST(GFX_WORKER_DECLARE)
#undef GFX_WORKER_DECLARE

    dynamic_array<std::uint8_t> m_Scratch;
    Semaphore m_Semaphores[kSemaphoreCount];
    Mutex m_StatsLock;
    GfxDeviceStats m_PublishedStats;
    GfxDevice* m_Device = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    ThreadedStreamBuffer* m_LiveStream = nullptr;
    ThreadedStreamBuffer* m_PlaybackStreams = nullptr;
    // The list played at each level (each holds a reference until its end command).
    dynamic_array<GfxDisplayList*> m_PlaybackLists;
    int m_PlaybackDepth = 0;
    int m_MaxCallDepth = 0;
    std::atomic<std::int32_t> m_PassedFences{0};
    std::atomic<std::uint32_t> m_LastPresented{0};
    bool m_OwnsContext = true;
    double m_ReaderWaitAtBegin = 0.0;
    double m_StatsBegin = 0.0;
    bool m_Quit = false;
};
