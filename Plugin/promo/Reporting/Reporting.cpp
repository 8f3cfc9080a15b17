#include "Plugin/promo/Reporting/Reporting.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Utilities/Compression.h"
#include "Plugin/kernel/Utilities/HostServices.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbx
{
namespace
{
std::mutex g_AddressLock;
nb::string g_ServiceAddress = Reporting::kDefaultServiceAddress;

const char* StatusName(nbprv::HttpRequestStatus::Type status)
{
    switch (status)
    {
    case nbprv::HttpRequestStatus::Idle:
        return "Idle";
    case nbprv::HttpRequestStatus::Downloading:
        return "Downloading";
    case nbprv::HttpRequestStatus::Completed:
        return "Completed";
    case nbprv::HttpRequestStatus::Cancelled:
        return "Cancelled";
    case nbprv::HttpRequestStatus::Failed:
        return "Failed";
    }
    return "Unknown";
}
} // namespace

nb::string Reporting::Event::ToJson() const
{
    return nbprv::Util::Format(
        "{\"event\":\"%s\",\"location\":\"%s\",\"object\":\"%s\",\"eventdata\":\"%d\"}", event.c_str(),
        location.c_str(), object.c_str(), eventdata);
}

bool Reporting::SetServiceAddress(const nb::string& address)
{
    const nbprv::Uri uri = nbprv::Uri::IsValid(address) ? nbprv::Uri(address) : nbprv::Uri();
    if (uri.IsEmpty() || (uri.GetScheme() != "http" && uri.GetScheme() != "https") || uri.GetHost().empty())
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Reporting::SetServiceAddress", 0,
                        "Reporting: Invalid statistics service address \"%s\"; keeping \"%s\".",
                        address.c_str(), GetServiceAddress().c_str());
        return false;
    }
    std::lock_guard<std::mutex> guard(g_AddressLock);
    g_ServiceAddress = uri.ToString();
    return true;
}

nb::string Reporting::GetServiceAddress()
{
    std::lock_guard<std::mutex> guard(g_AddressLock);
    return g_ServiceAddress;
}

void Reporting::ReadServiceAddressFromEnvironment()
{
    {
        std::lock_guard<std::mutex> guard(g_AddressLock);
        g_ServiceAddress = kDefaultServiceAddress;
    }
    const char* address = std::getenv(kServiceAddressVariable);
    if (address != nullptr && address[0] != 0)
        SetServiceAddress(address);
}

std::shared_ptr<Reporting> Reporting::Create(const nb::string& userId, const nb::string& applicationId,
                                             const nb::string& applicationVersion)
{
    std::shared_ptr<Reporting> reporting(new Reporting());
    reporting->Initialize(userId, applicationId, applicationVersion);
    return reporting;
}

void Reporting::Initialize(const nb::string& userId, const nb::string& applicationId,
                           const nb::string& applicationVersion)
{
    m_UserId = userId;
    m_ApplicationId = applicationId;
    m_ApplicationVersion = applicationVersion;
    m_ServiceAddress = GetServiceAddress();
    if (m_UserId.empty())
        nbprv::LogError(__FILE__, __LINE__, "nbx::Reporting::Initialize", 0, "Reporting: Empty User ID!");
    if (m_ApplicationVersion.empty())
        nbprv::LogError(__FILE__, __LINE__, "nbx::Reporting::Initialize", 0,
                        "Reporting: AppVersion is Empty!");
    if (m_ApplicationId.empty())
        nbprv::LogError(__FILE__, __LINE__, "nbx::Reporting::Initialize", 0, "Reporting: AppID is Empty!");
}

Reporting::~Reporting()
{
    std::vector<std::shared_ptr<nbprv::IHttpRequest>> pending;
    {
        nbprv::ScopedCriticalSection guard(m_RequestLock);
        pending.swap(m_PendingRequests);
    }
    // Releasing a request detaches its handlers from the transfer: nothing reaches this object
    // any more.
    pending.clear();
}

void Reporting::ReportEvent(const char* data)
{
    if (data == nullptr)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Reporting::ReportEvent", 0,
                        "Reporting: Event data is null.");
        return;
    }
    char stamp[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local) == 0)
        stamp[0] = 0;
    nb::string entry = nbprv::Util::Format("{\"data\":%s,\"timestamp\":\"%s\"}", data, stamp);

    size_t size = 0;
    {
        nbprv::ScopedCriticalSection guard(m_QueueLock);
        m_Queue.push_back(std::move(entry));
        size = m_Queue.size();
    }
    if (size >= kBatchThreshold)
        Flush();
}

void Reporting::Flush()
{
    nbprv::ScopedCriticalSection guard(m_QueueLock);
    if (nbprv::Util::IsNetworkAvailable())
    {
        if (m_Queue.empty())
            return;
        nb::string document = nbprv::Util::Format(
            "{\"trackver\":\"%s\",\"userid\":\"%s\",\"appid\":\"%s\",\"appver\":\"%s\",\"events\":[",
            kTrackingVersion, m_UserId.c_str(), m_ApplicationId.c_str(), m_ApplicationVersion.c_str());
        bool first = true;
        while (!m_Queue.empty())
        {
            if (!first)
                document += ",";
            first = false;
            document += m_Queue.front();
            m_Queue.pop_front();
        }
        document += "]}";
        SendBatch(document);
    }
    else if (m_Queue.size() >= kDropThreshold)
    {
        m_Queue.clear();
    }
}

void Reporting::SendBatch(const nb::string& document)
{
    std::shared_ptr<nbprv::IHttpRequest> request = nbprv::CreateHttpRequest(nbprv::Uri(m_ServiceAddress));
    if (!request)
        return;
    std::vector<uint8_t> compressed;
    nbprv::Util::Deflate(document.data(), document.size(), false, compressed);

    std::weak_ptr<Reporting> weakSelf = weak_from_this();
    request->SetStatusCallback(
        [weakSelf](const nbprv::IHttpRequest* changed, nbprv::HttpRequestStatus::Type status)
        {
            if (std::shared_ptr<Reporting> self = weakSelf.lock())
                self->RequestStatusChanged(changed, status);
        });
    std::shared_ptr<nbprv::IStream> body = nbprv::MemoryStream::Create(
        compressed.data(), static_cast<uint32_t>(compressed.size()), false, true, "Reporting batch");
    if (!body)
        return;

    // Listed before the start: a transfer that ends before Post returns finds its entry.
    {
        nbprv::ScopedCriticalSection requestGuard(m_RequestLock);
        m_PendingRequests.push_back(request);
    }
    if (!request->Post(body))
    {
        nbprv::ScopedCriticalSection requestGuard(m_RequestLock);
        m_PendingRequests.erase(std::remove(m_PendingRequests.begin(), m_PendingRequests.end(), request),
                                m_PendingRequests.end());
    }
}

void Reporting::RequestStatusChanged(const nbprv::IHttpRequest* request,
                                     nbprv::HttpRequestStatus::Type status)
{
    if (status == nbprv::HttpRequestStatus::Downloading)
        return;
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::Reporting::RequestStatusChanged", 0,
                      "Reporting: Sending data ended with status: %s", StatusName(status));
    // The transfer keeps its own reference while this callback runs, so dropping ours here
    // releases the request only after the callback has returned.
    std::shared_ptr<nbprv::IHttpRequest> released;
    nbprv::ScopedCriticalSection guard(m_RequestLock);
    auto found = std::find_if(m_PendingRequests.begin(), m_PendingRequests.end(),
                              [request](const std::shared_ptr<nbprv::IHttpRequest>& pending)
                              { return pending.get() == request; });
    if (found != m_PendingRequests.end())
    {
        released = std::move(*found);
        m_PendingRequests.erase(found);
    }
}

size_t Reporting::GetQueuedCount() const
{
    nbprv::ScopedCriticalSection guard(m_QueueLock);
    return m_Queue.size();
}

size_t Reporting::GetPendingRequestCount() const
{
    nbprv::ScopedCriticalSection guard(m_RequestLock);
    return m_PendingRequests.size();
}
} // namespace nbx
