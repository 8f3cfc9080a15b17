#pragma once
// Statistics events, queued in memory with the local time and uploaded as one zlib-compressed
// JSON batch to the statistics service when 25 are queued or a flush is asked for, provided the
// network is available. Without network the queue is kept until 200 entries, then discarded at
// the next flush. Nothing is stored on disk; unsent events are lost when the service ends.
//
// Texts are inserted unchanged: the game passes a valid JSON value, and the three identifiers
// need no JSON escaping.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/HttpRequest/IHttpRequest.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/promo/Reporting/IReporting.h"

namespace nbx
{
class Reporting : public IReporting, public std::enable_shared_from_this<Reporting>
{
public:
    // An event of the library itself.
    struct Event
    {
        nb::string event;
        nb::string location;
        nb::string object;
        int32_t eventdata = 0;
        nb::string ToJson() const;
    };

    static constexpr size_t kBatchThreshold = 25;
    static constexpr size_t kDropThreshold = 200;
    static constexpr const char* kTrackingVersion = "0.1.2";
    static constexpr const char* kDefaultServiceAddress = "https://stats.nimbopromo.net/";
    // The environment variable that replaces the built-in service address.
    static constexpr const char* kServiceAddressVariable = "NIMBO_PROMO_STATISTICS_URL";

    // Sets the statistics service's base address used by services created afterwards. An empty,
    // unparsable or non-HTTP(S) address is refused with a logged error and the address stays.
    static bool SetServiceAddress(const nb::string& address);
    static nb::string GetServiceAddress();
    // The environment variable's address when it is set, else the built-in one.
    static void ReadServiceAddressFromEnvironment();

    // Never fails; empty values are logged and sent as they are.
    static std::shared_ptr<Reporting> Create(const nb::string& userId, const nb::string& applicationId,
                                             const nb::string& applicationVersion);

    ~Reporting() override;

    void ReportEvent(const char* data) override;
    // Sends everything queued when the network is available (see above).
    void Flush();

    size_t GetQueuedCount() const;
    size_t GetPendingRequestCount() const;

private:
    Reporting() = default;
    void Initialize(const nb::string& userId, const nb::string& applicationId,
                    const nb::string& applicationVersion);
    void SendBatch(const nb::string& document);
    void RequestStatusChanged(const nbprv::IHttpRequest* request, nbprv::HttpRequestStatus::Type status);

    nb::string m_UserId;
    nb::string m_ApplicationId;
    nb::string m_ApplicationVersion;
    nb::string m_ServiceAddress;
    mutable nbprv::CriticalSection m_QueueLock;
    std::deque<nb::string> m_Queue;
    mutable nbprv::CriticalSection m_RequestLock;
    std::vector<std::shared_ptr<nbprv::IHttpRequest>> m_PendingRequests;
};
} // namespace nbx
