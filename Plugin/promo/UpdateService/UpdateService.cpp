#include "Plugin/promo/UpdateService/UpdateService.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/IO/Hash.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/UriBuilder.h"
#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Utilities/Clock.h"
#include "Plugin/kernel/Utilities/HostServices.h"
#include "Plugin/kernel/Utilities/TextUtils.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace nbx
{
namespace
{
constexpr const char* kRevisionKey = "Revision";
constexpr const char* kStatusKey = "Status";
constexpr const char* kVersionKey = "Package-Version";
constexpr const char* kHashKey = "Package-Hash";
constexpr size_t kHashDigits = 40;

uint32_t Now()
{
    return static_cast<uint32_t>(nbprv::Util::GetMilliseconds());
}

bool IsFileNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A decimal integer and nothing else: the kernel's conversion alone would read "7abc" as 7 and
// "one" as 0, letting a malformed announcement or address pass for a revision.
bool ParseRevision(const nb::string& text, int32_t& out)
{
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    int value = 0;
    if (!nbprv::Util::ParseValue(text.data(), text.size(), value))
        return false;
    out = value;
    return true;
}

bool PendingFileExists(const nb::string& path)
{
    return nbprv::Internal::FileExists(nbprv::Internal::ToNativePath(path));
}
} // namespace

const char* UpdateStatus::ToString(int32_t status)
{
    switch (status)
    {
    case Idle:
        return "Idle";
    case Offline:
        return "Offline";
    case Working:
        return "Working";
    case UpdateReady:
        return "UpdateReady";
    case Terminating:
        return "Terminating";
    case Failed:
        return "Failed";
    }
    return "Unknown";
}

// The transfer's callbacks hold the gate, not the service: they enter it, and reach the service
// only while it is open. Closing waits for the callbacks inside, so the service may be destroyed
// afterwards even when a late notification is still on its way.
struct UpdateService::CallbackGate
{
    explicit CallbackGate(UpdateService* owner) : service(owner) {}

    UpdateService* Enter()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (service == nullptr)
            return nullptr;
        ++inside;
        return service;
    }
    void Leave()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (--inside == 0)
            idle.notify_all();
    }
    void Close()
    {
        std::unique_lock<std::mutex> guard(mutex);
        service = nullptr;
        idle.wait(guard, [this] { return inside == 0; });
    }

    std::mutex mutex;
    std::condition_variable idle;
    UpdateService* service;
    int inside = 0;
};

namespace
{
// Runs body with the gate's service when the gate is open; otherwise returns fallback.
template <typename Gate, typename Result, typename Body>
Result ThroughGate(const std::shared_ptr<Gate>& gate, Result fallback, Body body)
{
    auto* service = gate->Enter();
    if (service == nullptr)
        return fallback;
    struct Leaver
    {
        Gate& gate;
        ~Leaver() { gate.Leave(); }
    } leaver{*gate};
    return body(service);
}
} // namespace

std::unique_ptr<UpdateService> UpdateService::Create(const nb::string& name, const nbprv::Uri& address,
                                                     const nb::string& clientId)
{
    std::unique_ptr<UpdateService> service(new UpdateService());
    if (!service->Initialize(name, address, clientId))
        return {};
    return service;
}

UpdateService::UpdateService()
    : m_Lock("UpdateService"), m_Status(UpdateStatus::Idle), m_Gate(std::make_shared<CallbackGate>(this))
{
}

UpdateService::~UpdateService()
{
    Terminate();
}

bool UpdateService::Initialize(const nb::string& name, const nbprv::Uri& address, const nb::string& clientId)
{
    if (std::shared_ptr<UserSettings> settings = GetUserSettings())
        m_Settings = settings->GetCategory(("PromoClient.UpdateService(\"" + name + "\").").c_str());
    m_Name = name;
    m_Address = address;

    nb::string addressClientId;
    bool hasRevision = false;
    int32_t addressRevision = 0;
    ParseServiceUri(addressClientId, hasRevision, addressRevision);
    m_ClientId = !clientId.empty() ? clientId : addressClientId;
    m_Revision = hasRevision ? addressRevision : GetSetting(kRevisionKey, 0);
    if (m_ClientId.empty())
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::UpdateService::Initialize", 0,
                        "UpdateService(%s): Failed to create. Client ID is missing.",
                        m_Address.GetPath().c_str());
        return false;
    }

    // A download verified before a restart stays, to be verified again by the next check; any
    // other pending file is left over from an interrupted check.
    if (GetSetting(kStatusKey, m_Status.load()) != UpdateStatus::UpdateReady)
    {
        const nb::string path = GetPendingFilePath();
        if (PendingFileExists(path))
            nbprv::DeleteFile(path);
    }
    m_Status.store(RestingStatus());
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::UpdateService::Initialize", 0, "UpdateService(%s): Created.",
                      m_Address.GetPath().c_str());
    return true;
}

int32_t UpdateService::GetSetting(const char* key, int32_t defaultValue) const
{
    return m_Settings ? m_Settings->GetInt(key, defaultValue) : defaultValue;
}

void UpdateService::SetSetting(const char* key, int32_t value) const
{
    if (m_Settings)
        m_Settings->SetInt(key, value);
}

void UpdateService::ParseServiceUri(nb::string& applicationId, bool& hasRevision, int32_t& revision) const
{
    const std::map<nb::string, nb::string> query = nbprv::Uri::ParseQuery(m_Address.GetQuery());
    const auto app = query.find("app_id");
    applicationId = app != query.end() ? nbprv::Uri::Decode(app->second) : nb::string();
    hasRevision = false;
    const auto package = query.find("package_id");
    if (package != query.end() && ParseRevision(nbprv::Uri::Decode(package->second), revision))
        hasRevision = true;
}

nbprv::Uri UpdateService::ComposeRequestUri() const
{
    std::map<nb::string, nb::string> query;
    for (const auto& parameter : nbprv::Uri::ParseQuery(m_Address.GetQuery()))
        query[parameter.first] = nbprv::Uri::Decode(parameter.second);
    query["app_id"] = m_ClientId;
    query["package_id"] = nbprv::Util::Format("%d", GetRevision());
    nbprv::UriBuilder builder(m_Address);
    builder.SetQuery("", false);
    for (const auto& parameter : query)
        builder.AppendQuery(parameter.first, parameter.second);
    return builder.ToUri();
}

nb::string UpdateService::GetPendingFilePath() const
{
    nb::string name = nbprv::Util::Format("%s.%d.update", m_Name.c_str(), GetRevision());
    for (char& c : name)
        if (!IsFileNameCharacter(c))
            c = '_';
    return nbprv::Internal::GetCacheFolder() + name;
}

int32_t UpdateService::GetRevision() const
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_Revision;
}

int32_t UpdateService::GetPendingRevision() const
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_PendingRevision;
}

nb::string UpdateService::GetPendingFile() const
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_PendingFile;
}

uint32_t UpdateService::GetDuration() const
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_Duration;
}

void UpdateService::SetStatusCallback(StatusCallback callback)
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    m_StatusCallback = std::move(callback);
}

UpdateService::StatusCallback UpdateService::GetStatusCallback() const
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_StatusCallback;
}

UpdateStatus::Type UpdateService::RestingStatus() const
{
    return nbprv::Util::IsNetworkAvailable() ? UpdateStatus::Idle : UpdateStatus::Offline;
}

bool UpdateService::ChangeStatusLocked(UpdateStatus::Type status)
{
    const UpdateStatus::Type old = m_Status.load();
    if (status == old)
        return false;
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::UpdateService::SetStatus", 0,
                      "UpdateService(%s): Changing state %s -> %s.", m_Address.GetPath().c_str(),
                      UpdateStatus::ToString(old), UpdateStatus::ToString(status));
    m_Status.store(status);
    m_StatusesToNotify.push_back(status);
    SetSetting(kStatusKey, status);
    if (status != UpdateStatus::Working)
        m_Duration = Now() - m_StartTime;
    return true;
}

void UpdateService::NotifyStatuses()
{
    for (;;)
    {
        UpdateStatus::Type status;
        StatusCallback callback;
        {
            nbprv::ScopedCriticalSection guard(m_Lock);
            // Another thread delivering goes on to the statuses queued meanwhile.
            if (m_Notifying || m_StatusesToNotify.empty())
                return;
            m_Notifying = true;
            status = m_StatusesToNotify.front();
            m_StatusesToNotify.pop_front();
            callback = m_StatusCallback;
        }
        if (callback)
            callback(this, status);
        nbprv::ScopedCriticalSection guard(m_Lock);
        m_Notifying = false;
    }
}

void UpdateService::SetStatus(UpdateStatus::Type status)
{
    bool changed;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        changed = ChangeStatusLocked(status);
    }
    if (changed)
        NotifyStatuses();
}

void UpdateService::Check()
{
    UpdateStatus::Type status;
    bool changed;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        if (m_Status.load() == UpdateStatus::Working)
            return;
        if (nbprv::Util::IsNetworkAvailable())
        {
            status = UpdateStatus::Working;
            m_StartTime = Now();
        }
        else
            status = UpdateStatus::Offline;
        changed = ChangeStatusLocked(status);
        if (status == UpdateStatus::Working)
        {
            // The previous check has ended (it left Working), so its task has nothing more to do.
            m_Task = Task<bool>([this] { return DoUpdate(); }, m_Token);
        }
    }
    if (changed)
        NotifyStatuses();
}

bool UpdateService::DoUpdate()
{
    const nb::string path = GetPendingFilePath();
    if (PendingFileExists(path))
    {
        if (DoCheckExistingUpdate(path))
            return true;
        nbprv::DeleteFile(path);
    }
    if (m_Token.IsCancelled())
    {
        SetStatus(UpdateStatus::Terminating);
        return false;
    }
    if (DoDownload(path))
        return true;
    SetStatus(RestingStatus());
    return false;
}

bool UpdateService::DoDownload(const nb::string& path)
{
    std::shared_ptr<nbprv::IHttpRequest> request = nbprv::CreateHttpRequest(ComposeRequestUri());
    if (!request)
        return false;
    const std::shared_ptr<CallbackGate> gate = m_Gate;
    request->SetStatusCallback(
        [gate](const nbprv::IHttpRequest*, nbprv::HttpRequestStatus::Type status)
        {
            ThroughGate(gate, 0,
                        [status](UpdateService* service)
                        {
                            service->OnRequestStatusChanged(status);
                            return 0;
                        });
        });
    request->SetHeadersCallback(
        [gate](const nbprv::IHttpRequest*, const nbprv::HttpHeaderMap& headers)
        {
            return ThroughGate(gate, false,
                               [&headers](UpdateService* service)
                               { return service->OnResponseHeaders(headers); });
        });

    const nb::wstring cacheFolder = nbprv::Internal::ToNativePath(nbprv::Internal::GetCacheFolder());
    if (!nbprv::Internal::DirectoryExists(cacheFolder))
        nbprv::Internal::CreateDirectories(cacheFolder);
    std::shared_ptr<nbprv::IStream> stream = nbprv::FileStream::OpenWrite(path.c_str());
    if (!stream)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::UpdateService::DoDownload", 0,
                        "UpdateService(%s): Cannot write \"%s\".", m_Address.GetPath().c_str(), path.c_str());
        return false;
    }
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        m_Request = request;
        m_Stream = stream;
        m_Received = 0;
    }
    const bool started =
        request->Download(nbprv::IHttpRequest::DataCallback(
                              [gate](const nbprv::IHttpRequest*, const void* data, unsigned size)
                              {
                                  return ThroughGate(gate, 0u,
                                                     [data, size](UpdateService* service)
                                                     { return service->OnResponseData(data, size); });
                              }),
                          0);
    if (!started)
    {
        bool owned;
        {
            nbprv::ScopedCriticalSection guard(m_Lock);
            owned = m_Request == request;
            if (owned)
            {
                m_Request.reset();
                m_Stream.reset();
            }
        }
        stream->Close();
        if (owned)
            nbprv::DeleteFile(path);
    }
    return started;
}

bool UpdateService::OnResponseHeaders(const nbprv::HttpHeaderMap& headers)
{
    const auto version = headers.find(kVersionKey);
    const auto hash = headers.find(kHashKey);
    if (version == headers.end() || hash == headers.end())
        return false;
    int32_t announced = 0;
    if (!ParseRevision(version->second, announced))
        return false;
    if (hash->second.size() != kHashDigits)
        return false;
    SetSetting(kVersionKey, announced);
    if (m_Settings)
        m_Settings->SetString(kHashKey, hash->second.c_str());
    return GetRevision() < announced;
}

unsigned UpdateService::OnResponseData(const void* data, unsigned size)
{
    std::shared_ptr<nbprv::IStream> stream;
    const uint64_t maximum = m_MaximumDownloadSize.load();
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        stream = m_Stream;
        if (stream && m_Received + size > maximum)
        {
            // Taking nothing fails the transfer; its end deletes what the file holds so far.
            nbprv::LogError(__FILE__, __LINE__, "nbx::UpdateService::OnResponseData", 0,
                            "UpdateService(%s): The download is larger than the limit of %llu bytes; it is "
                            "not kept.",
                            m_Address.GetPath().c_str(), static_cast<unsigned long long>(maximum));
            return 0;
        }
        m_Received += size;
    }
    return stream ? stream->Write(data, size) : 0;
}

void UpdateService::OnRequestStatusChanged(nbprv::HttpRequestStatus::Type status)
{
    if (status == nbprv::HttpRequestStatus::Downloading)
        return;
    const nb::string path = GetPendingFilePath();
    // Released outside the lock: closing the file and letting go of the request may take a
    // moment, and the request is the one calling.
    std::shared_ptr<nbprv::IStream> stream;
    std::shared_ptr<nbprv::IHttpRequest> request;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        stream = std::move(m_Stream);
        request = std::move(m_Request);
    }
    if (stream)
        stream->Close();
    stream.reset();
    if (status == nbprv::HttpRequestStatus::Completed && DoCheckExistingUpdate(path))
        return;
    nbprv::DeleteFile(path);
    UpdateStatus::Type next = RestingStatus();
    if (status == nbprv::HttpRequestStatus::Failed && next == UpdateStatus::Idle)
        next = UpdateStatus::Failed;
    SetStatus(next);
}

bool UpdateService::DoCheckExistingUpdate(const nb::string& path)
{
    const int32_t version = GetSetting(kVersionKey, 0);
    const nb::string hash =
        nbprv::Util::ToLower(m_Settings ? m_Settings->GetString(kHashKey, "") : nb::string());
    std::shared_ptr<nbprv::FileStream> file = nbprv::FileStream::OpenRead(path.c_str());
    if (!(GetRevision() < version) || hash.empty() || !file)
        return false;

    nbprv::Sha1 digest;
    std::vector<uint8_t> buffer(kHashChunkSize);
    for (;;)
    {
        const uint32_t read = file->Read(buffer.data(), kHashChunkSize);
        if (read == 0)
            break;
        if (m_Token.IsCancelled())
            return false;
        digest.Update(buffer.data(), read);
    }
    digest.Finish();
    file->Close();
    if (nbprv::Util::ToLower(digest.ToHexString()) != hash)
        return false;

    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        m_PendingRevision = version;
        m_PendingFile = path;
        nbprv::LogMessage(__FILE__, __LINE__, "nbx::UpdateService::DoCheckExistingUpdate", 0,
                          "UpdateService(%s): Update ready.", m_Address.GetPath().c_str());
    }
    SetStatus(UpdateStatus::UpdateReady);
    return true;
}

void UpdateService::Accept()
{
    if (m_Status.load() != UpdateStatus::UpdateReady)
        return;
    bool changed;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        if (m_Status.load() != UpdateStatus::UpdateReady)
            return;
        if (!m_PendingFile.empty() && PendingFileExists(m_PendingFile))
            nbprv::DeleteFile(m_PendingFile);
        m_PendingFile.clear();
        m_Revision = m_PendingRevision;
        SetSetting(kRevisionKey, m_Revision);
        nbprv::LogMessage(__FILE__, __LINE__, "nbx::UpdateService::Accept", 0,
                          "UpdateService(%s): Update accepted.", m_Address.GetPath().c_str());
        changed = ChangeStatusLocked(UpdateStatus::Idle);
    }
    if (changed)
        NotifyStatuses();
}

void UpdateService::Reject()
{
    if (m_Status.load() != UpdateStatus::UpdateReady)
        return;
    bool changed;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        if (m_Status.load() != UpdateStatus::UpdateReady)
            return;
        if (!m_PendingFile.empty() && PendingFileExists(m_PendingFile))
            nbprv::DeleteFile(m_PendingFile);
        m_PendingFile.clear();
        nbprv::LogMessage(__FILE__, __LINE__, "nbx::UpdateService::Reject", 0,
                          "UpdateService(%s): Update rejected.", m_Address.GetPath().c_str());
        changed = ChangeStatusLocked(UpdateStatus::Idle);
    }
    if (changed)
        NotifyStatuses();
}

void UpdateService::Cancel()
{
    std::shared_ptr<nbprv::IHttpRequest> request;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        if (m_Status.load() != UpdateStatus::Working)
            return;
        request = m_Request;
    }
    if (!request)
        return;
    // The request's own Cancel is silent: end the transfer as a cancelled one would end.
    request->Cancel();
    bool ours;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        ours = m_Request == request;
    }
    if (ours)
        OnRequestStatusChanged(nbprv::HttpRequestStatus::Cancelled);
}

void UpdateService::Terminate()
{
    m_Token.Cancel();
    // The check's task ends soon once the token is cancelled: it never waits for the transfer.
    m_Task.Wait();
    std::shared_ptr<nbprv::IHttpRequest> request;
    std::shared_ptr<nbprv::IStream> stream;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        request = std::move(m_Request);
        stream = std::move(m_Stream);
    }
    if (request)
        request->Cancel();
    request.reset();
    m_Gate->Close();
    if (stream)
        stream->Close();
}
} // namespace nbx
