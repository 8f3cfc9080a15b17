#include "Plugin/kernel/Network/HttpRequest/IHttpRequest.h"

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Network/HttpRequest/Impl/HttpRequest2.h"

namespace nbprv
{
std::shared_ptr<IHttpRequest> CreateHttpRequest(const Uri& uri)
{
    return std::make_shared<HttpRequest2>(uri, HttpHeaderMap());
}

std::shared_ptr<IHttpRequest> CreateHttpRequest(const Uri& uri, const HttpHeaderMap& headers)
{
    return std::make_shared<HttpRequest2>(uri, headers);
}

std::shared_ptr<IHttpRequest> CreateHttpRequest()
{
    IHost* host = HostInterface::GetHost();
    if (host == nullptr)
        return {};
    return host->CreateHttpRequest();
}
} // namespace nbprv
