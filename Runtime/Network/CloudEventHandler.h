#pragma once
// The cloud services' event queue: events that scripts queue are collected into four
// in-memory blocks, written to disk as folders of the handler's archived events folder and
// closed by count, by time or on request; a closed block goes to the upload dispatcher
// (CloudEventDispatcher.h).
//
// On disk a block is a folder "<ID>.<header hash>" holding "e" (one event a line; an event
// with flags as "(<flags>)<text>") and "s" (the session header text). The block ID is the
// calendar second times 100000 plus a process-wide 16-bit counter.
//
// Threads: the block work runs as jobs on the handler's one cloud worker, in order; Tick
// (the flush timer) runs on the main thread; the entry points run on the main thread. The
// one block work done on the main thread, StopEventHandler closing the filling block, holds
// the handler's block lock, which the worker's block jobs hold too.

#include "Runtime/Network/CloudJobScheduler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CloudEventHandler;

// One queued event: the script's text (normally a JSON value) and its flags. Counted: it
// starts with one reference, and the last Release frees it.
class CloudEvent
{
public:
    enum Flags
    {
        kFlushNow = 1, // close the block right after this event
        kWriteNow = 2  // write the block to disk right after this event
    };

    static CloudEvent* Create(const std::string& text, int flags);
    void Retain() { m_RefCount.fetch_add(1); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    std::string text;
    int flags = 0;
    CloudEventHandler* owner = nullptr;

private:
    CloudEvent(const std::string& eventText, int eventFlags) : text(eventText), flags(eventFlags) {}
    std::atomic<int> m_RefCount{1};
};

class CloudEventBlock
{
public:
    CloudEventBlock() = default;
    ~CloudEventBlock() { Reset(); }
    CloudEventBlock(const CloudEventBlock&) = delete;
    CloudEventBlock& operator=(const CloudEventBlock&) = delete;

    // Events released, texts emptied, ID, time and counter 0, not in use (the folder, the
    // owner and the index stay).
    void Reset();
    // ID from the current calendar second and the process-wide counter.
    void MakeID();
    // The folder name "%llu.%08x" of the ID and the header text's hash.
    std::string MakeFileName() const;
    std::string GetPath() const;
    // Makes the file name when empty, creates the block folder when missing, then writes
    // "e" and "s"; dirty cleared when either was written. False when neither was.
    bool Write();
    // Reads the block folder `name` back (events of "e" through the buffer, header from
    // "s"); true when either file was read.
    bool Load(const std::string& name, char* buffer, size_t bufferSize);
    // Releases and drops the first `count` events.
    void RemoveFirstEvents(size_t count);

    std::string folder;
    std::string fileName;
    CloudEventHandler* owner = nullptr;
    std::string header;
    std::vector<CloudEvent*> events;
    bool inUse = false;
    bool dirty = false;
    bool uploading = false;
    std::atomic<bool> timerStarted{false};
    std::atomic<bool> flushRequested{false};
    uint64_t id = 0;
    uint16_t index = 0;
    uint32_t time = 0;
    uint16_t counter = 0;
};

// What the event handler tells the dispatcher (both on the cloud worker).
class ICloudEventBlockListener
{
public:
    virtual ~ICloudEventBlockListener() = default;
    virtual void OnBlockStarted(CloudEventBlock& block) = 0;
    virtual void OnBlockClosed(CloudEventBlock& block) = 0;
};

class CloudEventHandler
{
public:
    enum State
    {
        kNotSetUp = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3
    };
    enum
    {
        kBlockCount = 4,
        kNoBlock = 4
    };

    CloudEventHandler() = default;
    CloudEventHandler(const CloudEventHandler&) = delete;
    CloudEventHandler& operator=(const CloudEventHandler&) = delete;

    // False unless not set up: every block reset and given its index, owner and folder.
    bool Setup(const std::string& folder, CloudJobScheduler* scheduler);
    void SetDispatcher(ICloudEventBlockListener* dispatcher) { m_Dispatcher = dispatcher; }
    bool StartEventHandler(const std::string& header, int eventsPerBlock, int flushIntervalSeconds);
    bool PauseEventHandler(bool flushNow);
    bool StopEventHandler();
    // Schedules the event's addition (one more reference is taken for the job).
    bool QueueEvent(CloudEvent* event);
    // Main thread, every frame: the flush timer.
    void Tick();

    int GetState() const { return m_State.load(); }
    // Back to not set up (the handler's shutdown): nothing is written.
    void ClearState() { m_State = kNotSetUp; }
    CloudEventBlock& GetBlock(int index) { return m_Blocks[index]; }
    int GetCurrentBlockIndex() const { return m_Current.load(); }
    int GetPendingEventJobs() const { return m_Pending.load(); }
    bool IsTimerArmed() const { return m_TimerArmed.load() != 0; }

private:
    static void AddEventJob(void* event);
    void AddEventToBlock(CloudEvent* event);
    void FlushCurrentBlock();
    void TimerFlushJob(int blockIndex);
    void CloseBlock(CloudEventBlock& block);
    bool IsActive() const { return m_State == kRunning || m_State == kPaused; }
    static uint64_t PackTimerBlock(int index, uint32_t time) { return (uint64_t(index) << 32) | time; }

    std::atomic<int> m_State{kNotSetUp};
    // Held by the worker's block jobs and by StopEventHandler's close on the main thread.
    std::mutex m_BlockLock;
    int m_EventsPerBlock = 0;
    int m_FlushInterval = 0;
    std::string m_Header;
    CloudJobScheduler* m_Scheduler = nullptr;
    ICloudEventBlockListener* m_Dispatcher = nullptr;
    CloudEventBlock m_Blocks[kBlockCount];
    std::atomic<int> m_Current{kNoBlock};
    std::atomic<int> m_Pending{0};
    std::atomic<int> m_TimerArmed{0};
    // Index and time of the block whose timer runs (written by the worker), and the pair
    // the main thread's timer last started for.
    std::atomic<uint64_t> m_TimerBlock{0};
    uint64_t m_TimerReference = 0;
    double m_TimerStart = 0.0;
};

// "(%u)" flags at the start of an archived event line; false for a plain event.
bool ParseArchivedEventFlags(const std::string& line, unsigned& flags, std::string& text);
