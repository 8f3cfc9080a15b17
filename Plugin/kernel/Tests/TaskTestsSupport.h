#pragma once
// Helpers of the dispatch and task tests: a gate that work blocks on until the test opens it,
// and a bounded wait for a condition. Time-outs are generous; no test relies on them passing.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace nbtest
{
class Gate
{
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Open = true;
        }
        m_Changed.notify_all();
    }
    // True when the gate opened within the time-out.
    bool WaitOpen(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, timeout, [this] { return m_Open; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Open;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Open = false;
};

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace nbtest
