#pragma once
// The cloud services' upload dispatcher: uploads closed event blocks (CloudEventHandler.h)
// to the configured URL, one batch of events per HTTP POST of JSON
// ({"<header key>":<header>,"<events key>":[<event>,...]}, texts inserted as given), deletes
// a block's folder once all of its events were accepted (answer 200), retries failed
// uploads on the configured schedule and, when started, picks up the blocks earlier runs
// left on disk.
//
// Threads: block work runs as jobs on the handler's cloud worker; Tick (polling the upload
// and the retry timer) and the upload completion run on the main thread.

#include "Runtime/Network/CloudEventHandler.h"
#include "Runtime/Network/CloudWebRequest.h"

#include <atomic>
#include <string>
#include <vector>

struct CloudServiceConfig
{
    int eventsPerUpload = 1;
    std::string headerKey = "header";
    std::string eventsKey = "events";
    std::string url;
    std::vector<int> retryIntervals; // seconds
};

class CloudEventDispatcher;

// The upload's listener: done and failed flags, reported to the dispatcher.
class CloudUploadStatus : public ICloudWebRequestListener
{
public:
    explicit CloudUploadStatus(CloudEventDispatcher& owner) : m_Owner(owner) {}
    size_t Write(const uint8_t*, size_t length) override { return length; }
    void SetExpectedLength(size_t length) override { m_ExpectedLength = length; }
    void OnSucceeded() override;
    void OnFailed() override;
    bool IsDone() const override { return m_Done; }
    bool HasFailed() const override { return m_Failed; }
    void ClearDone() override { m_Done = m_Failed = false; }

private:
    CloudEventDispatcher& m_Owner;
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    size_t m_ExpectedLength = 0;
};

class CloudEventDispatcher : public ICloudEventBlockListener
{
public:
    enum State
    {
        kNotSetUp = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3
    };

    explicit CloudEventDispatcher(CloudWebRequest& request) : m_Request(request), m_Status(*this) {}
    CloudEventDispatcher(const CloudEventDispatcher&) = delete;
    CloudEventDispatcher& operator=(const CloudEventDispatcher&) = delete;

    // False unless not set up. `buffer` (bufferSize bytes) reads archived blocks back.
    bool Setup(const std::string& folder, char* buffer, size_t bufferSize, CloudJobScheduler* scheduler);
    // The request's URL from the configuration, its headers "Accept" and "Content-Type"
    // added; the archived blocks are looked at when no block is current.
    bool StartEventDispatcher(const CloudServiceConfig& config);
    bool PauseEventDispatcher();
    bool StopEventDispatcher();
    void ResetNetworkRetryIndex();
    // Main thread, every frame while running: polls the upload, starts a due retry.
    void Tick();

    // From the event handler, on the worker.
    void OnBlockStarted(CloudEventBlock& block) override;
    void OnBlockClosed(CloudEventBlock& block) override;
    // From the upload's status (main thread).
    void OnUploadCompleted(bool failed);

    int GetState() const { return m_State.load(); }
    void ClearState() { m_State = kNotSetUp; }
    CloudUploadStatus& GetStatus() { return m_Status; }
    bool IsIdle() const { return m_Idle.load(); }
    int GetRetryIndex() const { return m_RetryIndex; }
    int GetRetryDelay() const { return m_RetryDelay; }
    bool IsRetryWaiting() const { return m_RetryWaiting; }

    // The upload body of the first `count` events of the block (empty event texts left out).
    static std::string BuildBody(const CloudServiceConfig& config, const CloudEventBlock& block,
                                 size_t count);
    // The 32 lower-case hexadecimal digits of the body's 128-bit hash (seeds 0).
    static std::string MakeDataBlockId(const std::string& body);

private:
    bool IsActive() const { return m_State == kRunning || m_State == kPaused; }
    bool UploadBlock(CloudEventBlock& block);
    size_t SendBatch(CloudEventBlock& block);
    void BlockDone(CloudEventBlock& block);
    void ProcessNext();
    CloudEventBlock* LoadNextArchivedBlock();
    void FinishUpload();

    CloudWebRequest& m_Request;
    CloudUploadStatus m_Status;
    std::atomic<int> m_State{kNotSetUp};
    CloudServiceConfig m_Config;
    std::string m_Folder;
    CloudJobScheduler* m_Scheduler = nullptr;
    std::string m_FillingBlockName;
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    size_t m_InFlight = 0;
    std::string m_Body;
    std::atomic<CloudEventBlock*> m_Current{nullptr};
    std::atomic<bool> m_Idle{true};
    CloudEventBlock m_ReadingBlock;
    int m_RetryIndex = 0;
    double m_LastFailure = 0.0;
    int m_RetryDelay = 0;
    bool m_RetryWaiting = false;
};
