#include "Runtime/Network/CloudWebRequest.h"

#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/Web/WWW.h"

#include <cstdlib>
#include <vector>

CloudWebRequest::~CloudWebRequest()
{
    Mutex::AutoLock lock(m_Lock);
    ReleaseDownloadLocked();
}

void CloudWebRequest::SetUrl(const std::string& url)
{
    Mutex::AutoLock lock(m_Lock);
    m_Url = url;
}

void CloudWebRequest::SetBody(const char* body, size_t length)
{
    Mutex::AutoLock lock(m_Lock);
    m_Body = body;
    m_BodyLength = length;
}

void CloudWebRequest::ReleaseDownloadLocked()
{
    if (m_Download != nullptr)
    {
        m_Download->Release();
        m_Download = nullptr;
    }
}

void CloudWebRequest::Reset()
{
    ICloudWebRequestListener* listener = nullptr;
    {
        Mutex::AutoLock lock(m_Lock);
        m_Result = kResultNone;
        m_ResponseCode = 0;
        m_ResponseHeaders.clear();
        ReleaseDownloadLocked();
        listener = m_Listener;
    }
    if (listener != nullptr)
        listener->ClearDone();
}

bool CloudWebRequest::Send()
{
    Reset();
    Mutex::AutoLock lock(m_Lock);
    WWWHeaders headers(m_RequestHeaders.begin(), m_RequestHeaders.end());
    const int length = m_Body != nullptr ? int(m_BodyLength) : -1;
    m_Download = WWW::Create(m_Url.c_str(), m_Body, length, headers);
    return m_Download != nullptr;
}

bool CloudWebRequest::Resend()
{
    return Send();
}

bool CloudWebRequest::IsDone()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Download != nullptr && m_Download->IsDone();
}

void CloudWebRequest::ParseResponse(const std::string& headerText, const char* error, int& code,
                                    CloudHeaderMap& headers)
{
    code = 0;
    bool headerSeen = false;
    size_t start = 0;
    while (start < headerText.size())
    {
        size_t end = headerText.find('\n', start);
        if (end == std::string::npos)
            end = headerText.size();
        std::string line = headerText.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!headerSeen && line.compare(0, 4, "HTTP") == 0)
        {
            const size_t blank = line.find(' ');
            if (blank != std::string::npos)
                code = int(std::strtol(line.c_str() + blank + 1, nullptr, 10));
            continue;
        }
        const size_t separator = line.find(": ");
        if (separator == std::string::npos)
            continue;
        headerSeen = true;
        headers[ToUpperASCIICopy(line.substr(0, separator))] = line.substr(separator + 2);
    }
    if (error != nullptr)
        code = int(std::strtol(error, nullptr, 10));
    else if (code == 0)
        code = 200;
}

void CloudWebRequest::ParseLocked()
{
    if (m_Result != kResultNone || m_Download == nullptr)
        return;
    m_ResponseHeaders.clear();
    ParseResponse(m_Download->GetResponseHeaders(), m_Download->GetError(), m_ResponseCode,
                  m_ResponseHeaders);
    m_Result = m_ResponseCode == 200 ? kResultOK : kResultFailed;
}

void CloudWebRequest::Poll()
{
    ICloudWebRequestListener* listener = nullptr;
    WWW* download = nullptr;
    int result = kResultNone;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Listener == nullptr || m_Download == nullptr)
            return;
        if (!m_Download->IsDone() && m_Download->GetError() == nullptr)
            return;
        ParseLocked();
        listener = m_Listener;
        download = m_Download;
        m_Download = nullptr;
        result = m_Result;
    }
    if (result == kResultOK)
    {
        listener->Write(download->GetData(), download->GetSize());
        download->Release();
        listener->OnSucceeded();
    }
    else
    {
        download->Release();
        listener->OnFailed();
    }
}

int CloudWebRequest::GetResponseCode()
{
    Mutex::AutoLock lock(m_Lock);
    ParseLocked();
    return m_ResponseCode;
}

int CloudWebRequest::GetResult()
{
    Mutex::AutoLock lock(m_Lock);
    ParseLocked();
    return m_Result;
}

void CloudWebRequest::SetListener(ICloudWebRequestListener* listener)
{
    Mutex::AutoLock lock(m_Lock);
    m_Listener = listener;
}

void CloudWebRequest::SetRequestHeader(const std::string& name, const std::string& value)
{
    Mutex::AutoLock lock(m_Lock);
    m_RequestHeaders[name] = value;
}

const std::string* CloudWebRequest::GetRequestHeader(const std::string& name) const
{
    Mutex::AutoLock lock(m_Lock);
    const CloudHeaderMap::const_iterator found = m_RequestHeaders.find(name);
    return found != m_RequestHeaders.end() ? &found->second : nullptr;
}

bool CloudWebRequest::GetResponseHeader(const std::string& name, std::string& value)
{
    Mutex::AutoLock lock(m_Lock);
    ParseLocked();
    CloudHeaderMap::const_iterator found = m_ResponseHeaders.find(name);
    if (found == m_ResponseHeaders.end())
        found = m_ResponseHeaders.find(ToUpperASCIICopy(name));
    if (found == m_ResponseHeaders.end())
        return false;
    value = found->second;
    return true;
}

CloudHeaderMap CloudWebRequest::GetResponseHeaders()
{
    Mutex::AutoLock lock(m_Lock);
    ParseLocked();
    return m_ResponseHeaders;
}
