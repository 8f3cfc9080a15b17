#pragma once
// Test helpers: a host with settable answers, a scope that registers it, a scoped environment
// variable, and a log listener that keeps the records of a test while the logger's outputs are
// off.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Logger/Log.h"

namespace nbtest
{
class TestHost : public nbprv::BaseHost<>
{
public:
    void* GetWindowHandle() const override { return nullptr; }
    int GetScreenWidth() const override { return screenWidth; }
    int GetScreenHeight() const override { return screenHeight; }
    bool UseLocalFolders() const override { return useLocalFolders; }

    int screenWidth = 0;
    int screenHeight = 0;
    bool useLocalFolders = false;
};

// Registers a host for the scope and registers null at its end.
class ScopedHost
{
public:
    explicit ScopedHost(nbprv::IHost* host) { nbprv::HostInterface::SetHost(host); }
    ~ScopedHost() { nbprv::HostInterface::SetHost(nullptr); }
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;
};

// Sets (or unsets, for null) an environment variable for the scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_Old)
            setenv(m_Name.c_str(), m_Old->c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_Name;
    std::optional<std::string> m_Old;
};

struct LogRecord
{
    char kind;
    std::string function;
    std::string message;
    std::thread::id thread; // the thread that logged it
};

class LogCapture
{
public:
    LogCapture() : m_Listener(std::make_shared<Listener>())
    {
        nbprv::LogDisableOutputs(nbprv::LogOutput::All);
        nbprv::LogAddListener(m_Listener);
    }
    ~LogCapture() { nbprv::LogRemoveListener(m_Listener); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> Records() const
    {
        std::lock_guard<std::mutex> guard(m_Listener->mutex);
        return m_Listener->records;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const LogRecord& record : Records())
            messages.push_back(record.message);
        return messages;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_Listener->mutex);
        m_Listener->records.clear();
    }

private:
    struct Listener : nbprv::ILogListener
    {
        void OnLog(char kind, const char*, int, const char* function, int, const char* message) override
        {
            std::lock_guard<std::mutex> guard(mutex);
            records.push_back({kind, function != nullptr ? function : "", message != nullptr ? message : "",
                               std::this_thread::get_id()});
        }
        mutable std::mutex mutex;
        std::vector<LogRecord> records;
    };
    std::shared_ptr<Listener> m_Listener;
};
} // namespace nbtest
