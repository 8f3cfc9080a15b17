#pragma once
// The script side of web requests: the download handlers that need the scripting runtime or
// the texture module (DownloadHandlerScript, DownloadHandlerTexture), and the internal calls
// of "ZelvaEngine.Experimental.Networking" (requests, upload and download handlers), which
// the web-request module registers through the hooks the player installs at start-up.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Web/WebRequestHandlers.h"
#include "Runtime/Web/WebRequestModule.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct BindingTable;
struct MonoArray;
struct MonoMethod;
struct MonoObject;

// Installs the web-request module's script hooks (binding registration, method resolution
// after a domain load). The player's start-up calls it.
void InstallWebRequestScriptHooks();
// The three tables: upload handlers, download handlers, requests.
const BindingTable& GetUploadHandlerBindingTable();
const BindingTable& GetDownloadHandlerBindingTable();
const BindingTable& GetWebRequestBindingTable();

// Finds the managed DownloadHandler's "ReceiveData", "GetProgress", "ReceiveContentLength"
// and "CompleteContent" (again when forced); a missing one is logged.
void ResolveDownloadHandlerMethods(bool force);

// Bytes passed to a script object's own methods on the main thread. The transfer job writes
// each received block as one record into a bounded queue (64 KiB: a full queue makes the job
// wait for the main thread); the frame pump delivers the records to "ReceiveData" in chunks
// of the preallocated buffer's length, and forwards a pending content length and the end of
// the content. A "ReceiveData" that answers false or throws stops the handler: the next
// block the job offers is refused, which ends the request with error 11.
class DownloadHandlerScript : public DownloadHandler, public ScriptDownloadPumpEntry
{
public:
    static DownloadHandlerScript* Create();
    static constexpr uint32_t kQueueBytes = 65536;

    void OnBindScriptingObject(MonoObject* object) override;
    void OnUnbindScriptingObject() override;
    size_t OnReceiveData(const uint8_t* bytes, size_t length) override;
    void OnReceiveContentLength(uint32_t length) override { m_PendingContentLength.store(int32_t(length)); }
    void OnCompleteContent() override { m_CompletePending.store(1); }
    void OnAbort() override;
    const uint8_t* GetData() override { return nullptr; }
    uint32_t GetContentLength() override { return 0; }
    uint32_t GetDataSize() override { return 0; }
    float GetProgress() override;
    bool HasPendingData() override;

    // Frees the old array's handle; pins the new one (null for none).
    void SetPreallocatedBuffer(MonoArray* buffer);
    // The frame pump's step for this handler (main thread); false when it leaves the pump.
    bool Pump() override;

private:
    DownloadHandlerScript() = default;
    ~DownloadHandlerScript() override;
    // Sets the stop flag and wakes a job waiting for room.
    void Stop();
    // Pump's steps; false when the handler leaves the pump.
    bool PumpRecords();
    bool InvokeReceiveData(MonoArray* array, int32_t length);

    MonoMethod* m_ReceiveData = nullptr;
    MonoMethod* m_GetProgress = nullptr;
    MonoMethod* m_ReceiveContentLength = nullptr;
    MonoMethod* m_CompleteContent = nullptr;
    MonoArray* m_Preallocated = nullptr;
    ScriptingGCHandle m_PreallocatedHandle = 0;
    uint32_t m_PreallocatedLength = 0;

    std::mutex m_Lock;
    std::condition_variable m_Room;
    std::deque<std::vector<uint8_t>> m_Records;
    size_t m_QueuedBytes = 0;
    std::atomic<int32_t> m_PendingContentLength{0};
    std::atomic<int32_t> m_CompletePending{0};
    std::atomic<int32_t> m_Stop{0};
    std::atomic<bool> m_Pumped{false};
};

// The body in memory, decoded into a Texture2D. The texture is made on the main thread
// when the script first asks for it after the request finished (engine objects are not
// made on the transfer job's thread).
class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    static DownloadHandlerTexture* Create(bool readable);
    // The texture's instance ID (0 when the bytes do not decode), made on the first call.
    int32_t GetTextureInstanceID();

private:
    explicit DownloadHandlerTexture(bool readable) : m_NonReadable(!readable) {}
    int32_t m_Texture = 0;
    bool m_Decoded = false;
    bool m_NonReadable;
};
