#pragma once
// One HTTP request for the socket HTTP client: method, target URI, request headers, an
// optional body stream and the stream that receives the response content. A value: a copy has
// its own method, URI and headers, and shares the two stream objects with the original.
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/HttpRequest/IHttpRequest.h"
#include "Plugin/kernel/Network/Uri.h"

namespace nbprv
{
class IStream;

class HttpRequest
{
public:
    HttpRequest();
    explicit HttpRequest(nb::string method);
    HttpRequest(const Uri& uri, nb::string method);
    HttpRequest(const HttpRequest& other);
    HttpRequest& operator=(const HttpRequest& other);
    ~HttpRequest();

    void SetMethod(nb::string method);
    nb::string GetMethod() const;
    void SetUri(const Uri& uri);
    const Uri& GetUri() const;
    HttpHeaderMap& GetHeaders();
    const HttpHeaderMap& GetHeaders() const;

    // The body becomes a read-only memory stream holding a copy of the bytes; Content-Type and
    // Content-Length are set.
    void SetBody(const nb::string& body, const nb::string& contentType);
    void SetBody(const std::vector<uint8_t>& body, const nb::string& contentType);
    // Content-Type is set; Content-Length is the stream's length when it can seek, otherwise any
    // Content-Length is removed.
    void SetBody(std::shared_ptr<IStream> body, const nb::string& contentType);
    std::shared_ptr<IStream> GetBody() const;

    void SetResponseStream(std::shared_ptr<IStream> stream);
    std::shared_ptr<IStream> GetResponseStream() const;

    struct Impl;

private:
    void SetBodyBytes(const void* bytes, uint32_t size, const nb::string& contentType);

    std::shared_ptr<Impl> m_Impl;
};
} // namespace nbprv
