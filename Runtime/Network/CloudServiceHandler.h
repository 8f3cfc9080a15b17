#pragma once
// One cloud service (analytics, editor analytics) of the player: its folder
// "<persistent data>/Zelva/<project ID>/<service name>", the event queue and upload
// dispatcher over that folder's "ArchivedEvents", per-service file storage, and downloads
// of a file from a server (one at a time, with ETag revalidation). Counted: the manager's
// map holds the first reference, each bound script object one more.
//
// Threads: every entry point and ProcessFileDownloads run on the main thread; file work of
// the event queue and RestoreFileAsync run on the handler's cloud worker.

#include "Runtime/Network/CloudEventDispatcher.h"
#include "Runtime/Network/CloudEventHandler.h"
#include "Runtime/Network/CloudJobScheduler.h"
#include "Runtime/Network/CloudWebRequest.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MonoObject;
struct MonoArray;
class FileAccessor;
class CloudWebServicesManager;

enum CloudServiceType
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditorAnalytics = 2
};

// The service name of a type ("UnknownType", "Analytics", "EditorAnalytics"); empty for
// any other number.
const char* GetCloudServiceTypeName(int type);

// An optional observer of a handler's file work.
class ICloudServiceListener
{
public:
    virtual ~ICloudServiceListener() = default;
    // Main thread.
    virtual void OnFileDownloaded(const std::string& fileName, const std::string& etag, bool changed,
                                  int responseCode) = 0;
    // On the cloud worker.
    virtual void OnFileRestored(const std::string& fileName, const std::string& text, bool success) = 0;
};

// Receives a server file's bytes into the output file.
class CloudFileWriter : public ICloudWebRequestListener
{
public:
    CloudFileWriter();
    ~CloudFileWriter() override;
    size_t Write(const uint8_t* data, size_t length) override;
    void SetExpectedLength(size_t length) override { m_ExpectedLength = length; }
    void OnSucceeded() override;
    void OnFailed() override;
    bool IsDone() const override { return m_Done; }
    bool HasFailed() const override { return m_Failed; }
    void ClearDone() override { m_Done = m_Failed = false; }

    std::string outputPath;
    uint64_t bytesWritten = 0;

private:
    void CloseFile();

    std::unique_ptr<FileAccessor> m_File;
    bool m_Open = false;
    bool m_Done = false;
    bool m_Failed = false;
    size_t m_ExpectedLength = 0;
};

// One download of a server file into the service folder.
struct CloudFileDownloadTask
{
    CloudFileWriter writer;
    CloudWebRequest request;
    std::string etag;
    bool changed = false;
    ScriptingGCHandle callbackObject = 0; // strong handle, or 0
    std::string callbackMethod;
    std::string fileName;

    ~CloudFileDownloadTask();
};

// The operations of a service handler, in slot order.
class ICloudServiceHandler
{
public:
    virtual void SetServiceType(int type) = 0;
    virtual void SetListener(ICloudServiceListener* listener) = 0;
    virtual bool Initialize(const std::string& projectId) = 0;
    virtual bool Shutdown() = 0;
    virtual bool StartEventHandler(const std::string& sessionHeader, int eventsPerBlock,
                                   int flushIntervalSeconds) = 0;
    virtual bool PauseEventHandler(bool flushNow) = 0;
    virtual bool StopEventHandler() = 0;
    // The configuration from a script "CloudServiceConfig", the upload headers from an array
    // of name, value pairs.
    virtual bool StartEventDispatcher(MonoObject* config, MonoArray* headers) = 0;
    virtual bool StartEventDispatcher(const CloudServiceConfig& config, const CloudHeaderMap& headers) = 0;
    virtual bool PauseEventDispatcher() = 0;
    virtual bool StopEventDispatcher() = 0;
    virtual void ResetNetworkRetryIndex() = 0;
    virtual bool QueueEvent(CloudEvent* event) = 0;
    virtual bool SaveFileFromServer(const std::string& fileName, const std::string& url,
                                    const CloudHeaderMap& headers) = 0;
    virtual bool SaveFileFromServer(const std::string& fileName, const std::string& url, MonoArray* headers,
                                    MonoObject* callbackObject, const std::string& callbackMethod) = 0;
    virtual bool SaveFile(const std::string& fileName, const uint8_t* data, size_t length) = 0;
    virtual bool SaveFile(const std::string& fileName, const std::string& text) = 0;
    virtual bool RestoreFile(const std::string& fileName, std::string& text) = 0;
    virtual bool RestoreFileAsync(const std::string& fileName) = 0;
    virtual ~ICloudServiceHandler() = default;
};

class CloudServiceHandler : public ICloudServiceHandler
{
public:
    enum
    {
        kLineBufferSize = 2048
    };

    // Allocated under kMemCloudService with one reference.
    static CloudServiceHandler* Create(CloudWebServicesManager* manager);
    void Retain() { m_RefCount.fetch_add(1); }
    // The last reference shuts the handler down and frees it.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    void SetServiceType(int type) override;
    void SetListener(ICloudServiceListener* listener) override { m_Listener = listener; }
    // False when already initialised. Makes the service folder and its "ArchivedEvents"
    // (moving an analytics folder of the older "Cloud" layout first), starts the worker
    // and the event queue's set-up, and joins the manager's running list.
    bool Initialize(const std::string& projectId) override;
    // False when not initialised. Leaves the running list, drops the event queue's and the
    // dispatcher's state without writing, stops the worker, drops waiting downloads.
    bool Shutdown() override;
    bool StartEventHandler(const std::string& sessionHeader, int eventsPerBlock,
                           int flushIntervalSeconds) override;
    bool PauseEventHandler(bool flushNow) override;
    bool StopEventHandler() override;
    bool StartEventDispatcher(MonoObject* config, MonoArray* headers) override;
    bool StartEventDispatcher(const CloudServiceConfig& config, const CloudHeaderMap& headers) override;
    bool PauseEventDispatcher() override;
    bool StopEventDispatcher() override;
    void ResetNetworkRetryIndex() override;
    bool QueueEvent(CloudEvent* event) override;
    bool SaveFileFromServer(const std::string& fileName, const std::string& url,
                            const CloudHeaderMap& headers) override;
    bool SaveFileFromServer(const std::string& fileName, const std::string& url, MonoArray* headers,
                            MonoObject* callbackObject, const std::string& callbackMethod) override;
    bool SaveFile(const std::string& fileName, const uint8_t* data, size_t length) override;
    bool SaveFile(const std::string& fileName, const std::string& text) override;
    bool RestoreFile(const std::string& fileName, std::string& text) override;
    bool RestoreFileAsync(const std::string& fileName) override;

    // Main thread, every frame: the first server-file download.
    void ProcessFileDownloads();
    // The manager's frame step for this handler: downloads, then the event queue's and the
    // dispatcher's ticks.
    void Update();

    // The manager is going away: a handler that scripts still hold no longer reaches it.
    void DetachManager() { m_Manager = nullptr; }
    bool IsInitialized() const { return m_Initialized; }
    int GetServiceType() const { return m_ServiceType; }
    const std::string& GetProjectId() const { return m_ProjectId; }
    const std::string& GetServiceFolder() const { return m_ServiceFolder; }
    const std::string& GetArchivedEventsFolder() const { return m_ArchivedEventsFolder; }
    CloudEventHandler& GetEventHandler() { return m_EventHandler; }
    CloudEventDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudServiceConfig& GetConfig() { return m_Config; }
    CloudWebRequest& GetUploadRequest() { return m_UploadRequest; }
    size_t GetFileDownloadCount() const { return m_FileDownloads.size(); }

    // File names of the storage: a relative path without "..", refused otherwise (the
    // names come from scripts and must not reach outside the service folder).
    static bool IsSafeFileName(const std::string& fileName);

private:
    explicit CloudServiceHandler(CloudWebServicesManager* manager);
    ~CloudServiceHandler() override;
    bool AddFileDownload(CloudFileDownloadTask* task);
    void ClearFileDownloads();

    CloudWebServicesManager* m_Manager;
    int m_ServiceType = kCloudServiceUnknown;
    std::string m_ProjectId;
    std::string m_ServiceTypeName;
    std::string m_ServiceFolder;
    std::string m_ArchivedEventsFolder;
    CloudServiceConfig m_Config;
    CloudJobScheduler m_Scheduler;
    CloudEventHandler m_EventHandler;
    CloudWebRequest m_UploadRequest;
    CloudEventDispatcher m_Dispatcher;
    char* m_LineBuffer = nullptr;
    bool m_Initialized = false;
    std::atomic<int> m_RefCount{1};
    std::vector<CloudFileDownloadTask*> m_FileDownloads;
    ICloudServiceListener* m_Listener = nullptr;
};

// Whether a project ID may name a folder: not empty, no "/" or "\\", not "." or "..".
bool IsSafeCloudProjectId(const std::string& projectId);
