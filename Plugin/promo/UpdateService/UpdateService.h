#pragma once
// Checks one downloadable item of the promotion service (the configuration or the resource
// package) for a newer revision, downloads it into a pending file in the cache folder, verifies
// it against the SHA-1 the service announced and keeps it until the owner accepts or rejects it.
// The accepted revision, the last status and the announced version and hash persist in the
// user-settings category "PromoClient.UpdateService(\"<name>\").", so a verified download
// survives a restart without being fetched again.
//
// Exchange: GET <address>?app_id=<client id>&package_id=<revision> (the address's other query
// parameters kept, all in key order). The response must carry "Package-Version" (decimal) and
// "Package-Hash" (40 hexadecimal digits, any case); the body is the item. A response without
// them, or announcing no newer revision, is cancelled. The pending file is
// "<name>.<revision>.update" (characters other than letters, digits, '.' and '-' become '_').
//
// Threads: Check, Accept, Reject and Cancel may be called from any thread; the check runs on a
// task of its own and the transfer's callbacks on the download worker. The status callback is
// always called without the service's lock held, on the thread that changed the status, so an
// owner may take its own lock there and call Accept or Reject while another thread holding that
// lock calls Accept or Reject too. Destroying the service cancels the check and waits until no
// callback of it runs any more: do not destroy it while holding a lock its status callback
// takes.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/HttpRequest/IHttpRequest.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Threading/CancellationToken.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Task.h"

namespace nbprv
{
class IStream;
}

namespace nbx
{
class UserSettings;

struct UpdateStatus
{
    enum Type : int32_t
    {
        Idle = 0,
        Offline = 1,
        Working = 2,
        UpdateReady = 3,
        Terminating = 4,
        Failed = 5,
    };
    // "Idle" ... "Failed"; "Unknown" for any other value.
    static const char* ToString(int32_t status);
};

class UpdateService : private nbprv::NonCopyable
{
public:
    using StatusCallback = std::function<void(UpdateService* service, UpdateStatus::Type status)>;

    static constexpr uint32_t kHashChunkSize = 16384;
    // The largest download a check keeps, unless SetMaximumDownloadSize says otherwise.
    static constexpr uint64_t kDefaultMaximumDownloadSize = 64ull * 1024 * 1024;

    // Empty when initialisation fails (no client ID given and none in the address).
    static std::unique_ptr<UpdateService> Create(const nb::string& name, const nbprv::Uri& address,
                                                 const nb::string& clientId);

    UpdateService();
    ~UpdateService();

    bool Initialize(const nb::string& name, const nbprv::Uri& address, const nb::string& clientId);

    // Starts a check on a task of its own unless one is running; without network the status
    // becomes Offline and nothing is sent.
    void Check();
    // Only in UpdateReady: deletes the pending file and returns to Idle; Accept also makes the
    // pending revision the current one.
    void Accept();
    void Reject();
    // While a transfer runs: stops it (the check then ends as a cancelled transfer would).
    void Cancel();

    void SetStatusCallback(StatusCallback callback);
    StatusCallback GetStatusCallback() const;

    // A download that grows past this many bytes fails (one error line naming the limit) and
    // its pending file is deleted; the check ends Failed. Any thread; a running transfer sees
    // the new value with its next block.
    void SetMaximumDownloadSize(uint64_t bytes) { m_MaximumDownloadSize.store(bytes); }
    uint64_t GetMaximumDownloadSize() const { return m_MaximumDownloadSize.load(); }

    UpdateStatus::Type GetStatus() const { return m_Status.load(); }
    const nb::string& GetName() const { return m_Name; }
    const nbprv::Uri& GetAddress() const { return m_Address; }
    const nb::string& GetClientId() const { return m_ClientId; }
    int32_t GetRevision() const;
    int32_t GetPendingRevision() const;
    nb::string GetPendingFile() const;
    // Milliseconds from the start of the last check to the last change to another status.
    uint32_t GetDuration() const;

    // The address of the next request: the service address with "app_id" and "package_id" set.
    nbprv::Uri ComposeRequestUri() const;
    // The pending file of the current revision in the cache folder.
    nb::string GetPendingFilePath() const;

private:
    struct CallbackGate;

    // Lock held by the caller; true when the status changed (logged, persisted and queued for
    // the status callback).
    bool ChangeStatusLocked(UpdateStatus::Type status);
    // Lock not held: calls the status callback with the queued statuses, in the order they were
    // set. The statuses change on the caller's thread and on the transfer's: one thread at a
    // time delivers, so a check's Working never reaches the callback after the result that
    // the transfer set right after it.
    void NotifyStatuses();
    // Lock not held: ChangeStatusLocked, then NotifyStatuses when it changed.
    void SetStatus(UpdateStatus::Type status);
    UpdateStatus::Type RestingStatus() const;

    bool DoUpdate();
    bool DoDownload(const nb::string& path);
    bool DoCheckExistingUpdate(const nb::string& path);
    bool OnResponseHeaders(const nbprv::HttpHeaderMap& headers);
    unsigned OnResponseData(const void* data, unsigned size);
    void OnRequestStatusChanged(nbprv::HttpRequestStatus::Type status);
    void Terminate();
    void ParseServiceUri(nb::string& applicationId, bool& hasRevision, int32_t& revision) const;

    int32_t GetSetting(const char* key, int32_t defaultValue) const;
    void SetSetting(const char* key, int32_t value) const;

    std::shared_ptr<UserSettings> m_Settings;
    nb::string m_Name;
    nbprv::Uri m_Address;
    nb::string m_ClientId;
    int32_t m_Revision = 0;
    int32_t m_PendingRevision = 0;
    nb::string m_PendingFile;
    mutable nbprv::CriticalSection m_Lock;
    std::atomic<UpdateStatus::Type> m_Status;
    StatusCallback m_StatusCallback;
    std::deque<UpdateStatus::Type> m_StatusesToNotify;
    bool m_Notifying = false;
    CancellationToken m_Token;
    Task<bool> m_Task;
    std::shared_ptr<nbprv::IHttpRequest> m_Request;
    std::shared_ptr<nbprv::IStream> m_Stream;
    uint32_t m_StartTime = 0;
    uint32_t m_Duration = 0;
    std::atomic<uint64_t> m_MaximumDownloadSize{kDefaultMaximumDownloadSize};
    // Bytes written to the pending file by the running transfer (its data handler alone).
    uint64_t m_Received = 0;
    // Lets the transfer's callbacks reach the service only while it lives.
    std::shared_ptr<CallbackGate> m_Gate;
};
} // namespace nbx
