#pragma once
// Shared pieces of the download host and job tests: the loopback server for a whole suite, a
// log recorder, a status recorder that can be waited on, and two small streams (an upload body
// of unknown length and a sink that takes only part of what it is given).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/Http/DownloadHost.h"
#include "Plugin/kernel/Tests/HttpTestServer.h"

namespace nbtest
{
using nbprv::HttpRequestStatus;
using nbprv::HttpRequestImpl::Host;
using nbprv::HttpRequestImpl::Job;
using nbprv::HttpRequestImpl::JobPtr;

// Every log record's letter and message.
class LogRecorder : public nbprv::ILogListener
{
public:
    void OnLog(char kind, const char*, int, const char*, int, const char* message) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Records.emplace_back(kind, message);
    }
    // Records whose message starts with prefix.
    std::vector<std::pair<char, std::string>> Matching(const std::string& prefix)
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        std::vector<std::pair<char, std::string>> result;
        for (const auto& record : m_Records)
        {
            if (record.second.compare(0, prefix.size(), prefix) == 0)
                result.push_back(record);
        }
        return result;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Records.size();
    }

private:
    std::mutex m_Mutex;
    std::vector<std::pair<char, std::string>> m_Records;
};

// Collects the statuses a job reports; Wait blocks until a final one arrives.
class StatusRecorder
{
public:
    Job::StatusCallback Callback()
    {
        return [this](Job*, HttpRequestStatus::Type status)
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Statuses.push_back(status);
            m_Changed.notify_all();
        };
    }
    // The first final status (Completed, Cancelled, Failed); Idle after the time-out.
    HttpRequestStatus::Type WaitFinal(int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> guard(m_Mutex);
        HttpRequestStatus::Type found = HttpRequestStatus::Idle;
        m_Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [this, &found]
                           {
                               for (auto status : m_Statuses)
                               {
                                   if (status != HttpRequestStatus::Idle &&
                                       status != HttpRequestStatus::Downloading)
                                   {
                                       found = status;
                                       return true;
                                   }
                               }
                               return false;
                           });
        return found;
    }
    std::vector<HttpRequestStatus::Type> Statuses()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Statuses;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<HttpRequestStatus::Type> m_Statuses;
};

// A readable body that does not know its length (so uploads of it go chunked).
class UnsizedInput : public nbprv::BaseStream
{
public:
    explicit UnsizedInput(std::string data) : m_Data(std::move(data)) {}
    uint32_t Read(void* buffer, uint32_t count) override
    {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, m_Data.size() - m_Position));
        std::memcpy(buffer, m_Data.data() + m_Position, n);
        m_Position += n;
        return n;
    }
    bool CanRead() override { return true; }
    uint32_t GetPosition() override { return static_cast<uint32_t>(m_Position); }
    const char* GetName() override { return "unsized"; }

private:
    std::string m_Data;
    size_t m_Position = 0;
};

// A sink that accepts at most limit bytes in all and then writes short.
class LimitedOutput : public nbprv::BaseStream
{
public:
    explicit LimitedOutput(size_t limit) : m_Limit(limit) {}
    uint32_t Write(const void* buffer, uint32_t count) override
    {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, m_Limit - data.size()));
        data.append(static_cast<const char*>(buffer), n);
        return n;
    }
    bool CanWrite() override { return true; }
    const char* GetName() override { return "limited"; }
    std::string data;

private:
    size_t m_Limit;
};

// A suite that shares one loopback server and records the log of each test.
class DownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Server = new HttpTestServer();
        s_Server->Start();
    }
    static void TearDownTestSuite()
    {
        delete s_Server;
        s_Server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_Server->IsRunning()) << "the loopback test server did not start";
        m_Host = Host::GetInstance();
        ASSERT_NE(m_Host, nullptr);
        m_Log = std::make_shared<LogRecorder>();
        nbprv::LogAddListener(m_Log);
        s_Server->ClearRequests();
    }
    void TearDown() override
    {
        nbprv::LogRemoveListener(m_Log);
        if (m_Host != nullptr)
        {
            m_Host->SetStallLimit(1, 30);
            m_Host->SetClockForTesting(nullptr);
        }
    }

    static std::string Url(const std::string& path) { return s_Server->Url(path); }
    static HttpTestServer& Server() { return *s_Server; }

    // A data handler that appends to text.
    static Job::DataCallback Collect(std::string& text)
    {
        return [&text](Job*, const void* data, unsigned size)
        {
            text.append(static_cast<const char*>(data), size);
            return size;
        };
    }

    // A data handler that only counts the bytes.
    static Job::DataCallback Count(std::atomic<unsigned>& received)
    {
        return [&received](Job*, const void*, unsigned size)
        {
            received += size;
            return size;
        };
    }

    Host* m_Host = nullptr;
    std::shared_ptr<LogRecorder> m_Log;

private:
    static inline HttpTestServer* s_Server = nullptr;
};

// Waits until condition() holds, up to timeoutMs.
template <typename Condition> bool WaitUntil(Condition condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace nbtest
