#include "Plugin/kernel/Network/Http/HttpRequest.h"

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Network/Http/HttpVocabulary.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
struct HttpRequest::Impl
{
    nb::string method;
    Uri uri;
    HttpHeaderMap headers;
    std::shared_ptr<IStream> body;
    std::shared_ptr<IStream> responseStream;
};

HttpRequest::HttpRequest() : m_Impl(std::make_shared<Impl>()) {}

HttpRequest::HttpRequest(nb::string method) : HttpRequest()
{
    m_Impl->method = std::move(method);
}

HttpRequest::HttpRequest(const Uri& uri, nb::string method) : HttpRequest()
{
    m_Impl->uri = uri;
    m_Impl->method = std::move(method);
}

HttpRequest::HttpRequest(const HttpRequest& other) : m_Impl(std::make_shared<Impl>(*other.m_Impl)) {}

HttpRequest& HttpRequest::operator=(const HttpRequest& other)
{
    if (this != &other)
        *m_Impl = *other.m_Impl;
    return *this;
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::SetMethod(nb::string method)
{
    m_Impl->method = std::move(method);
}

nb::string HttpRequest::GetMethod() const
{
    return m_Impl->method;
}

void HttpRequest::SetUri(const Uri& uri)
{
    m_Impl->uri = uri;
}

const Uri& HttpRequest::GetUri() const
{
    return m_Impl->uri;
}

HttpHeaderMap& HttpRequest::GetHeaders()
{
    return m_Impl->headers;
}

const HttpHeaderMap& HttpRequest::GetHeaders() const
{
    return m_Impl->headers;
}

void HttpRequest::SetBodyBytes(const void* bytes, uint32_t size, const nb::string& contentType)
{
    m_Impl->body = MemoryStream::Create(bytes, size, false, true);
    m_Impl->headers[HttpHeader::ContentType] = contentType;
    Util::FormatValue(m_Impl->headers[HttpHeader::ContentLength], static_cast<unsigned int>(size));
}

void HttpRequest::SetBody(const nb::string& body, const nb::string& contentType)
{
    SetBodyBytes(body.data(), static_cast<uint32_t>(body.size()), contentType);
}

void HttpRequest::SetBody(const std::vector<uint8_t>& body, const nb::string& contentType)
{
    SetBodyBytes(body.data(), static_cast<uint32_t>(body.size()), contentType);
}

void HttpRequest::SetBody(std::shared_ptr<IStream> body, const nb::string& contentType)
{
    m_Impl->body = std::move(body);
    m_Impl->headers[HttpHeader::ContentType] = contentType;
    if (m_Impl->body && m_Impl->body->CanSeek())
        Util::FormatValue(m_Impl->headers[HttpHeader::ContentLength],
                          static_cast<unsigned int>(m_Impl->body->GetLength()));
    else
        m_Impl->headers.erase(HttpHeader::ContentLength);
}

std::shared_ptr<IStream> HttpRequest::GetBody() const
{
    return m_Impl->body;
}

void HttpRequest::SetResponseStream(std::shared_ptr<IStream> stream)
{
    m_Impl->responseStream = std::move(stream);
}

std::shared_ptr<IStream> HttpRequest::GetResponseStream() const
{
    return m_Impl->responseStream;
}
} // namespace nbprv
