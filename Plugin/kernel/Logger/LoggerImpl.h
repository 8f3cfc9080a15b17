#pragma once
// The process-wide logger behind the log entry points: fans every record out to the outputs
// that are switched on (text file, HTML page, debugger, streams, listeners, console, stdout).
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
class ConsoleImpl;

namespace Internal
{
class LoggerImpl : private NonCopyable
{
public:
    // The logger, created on first use; empty only while it is being created on this thread.
    static std::shared_ptr<LoggerImpl> GetInstance();
    // Releases the logger (closing its files); the next record creates a new one. Runs at exit.
    static void Release();

    LoggerImpl();
    ~LoggerImpl();

    void Log(const char* file, int line, const char* function, int kind, int level, const char* format,
             va_list arguments);

    void AddStream(const std::shared_ptr<IStreamWriter>& stream);
    void RemoveStream(const std::shared_ptr<IStreamWriter>& stream);
    void AddListener(const std::shared_ptr<ILogListener>& listener);
    void RemoveListener(const std::shared_ptr<ILogListener>& listener);
    void EnableOutputs(int32_t flags);
    void DisableOutputs(int32_t flags);
    int32_t GetOutputs() const;
    bool SetName(const char* name);
    nb::string GetName();
    const std::shared_ptr<ConsoleImpl>& GetConsole() const;
    // The files' names: the planned ones until a file is open, then the ones really in use.
    nb::string GetTextFilePath();
    nb::string GetHtmlFilePath();
    // Moves the creation time back, as if the logger had been made that long ago (lets tests
    // check the elapsed-time stamps of records).
    void MoveStartTimeBack(uint64_t milliseconds);

private:
    void ApplyConfig(const char* config);
    void WriteRecord(const char* file, int line, const char* function, int kind, int level,
                     const char* message, size_t messageLength);
    bool OpenTextFile();
    bool OpenHtmlFile();
    void WriteHtmlRow(const char* fileName, int line, const char* function, int kind, int level,
                      const nb::string& message);

    std::vector<std::shared_ptr<IStreamWriter>> m_Streams;
    std::vector<std::shared_ptr<ILogListener>> m_Listeners;
    std::shared_ptr<ConsoleImpl> m_Console;
    nb::string m_Name;
    nb::string m_Folder;
    char m_TimeStamp[16];
    nb::string m_TextFilePath;
    nb::string m_HtmlFilePath;
    CriticalSection m_Lock;
    std::atomic<int32_t> m_Outputs;
    std::atomic<size_t> m_ListenerCount;
    nb::string m_Record;
    FILE* m_TextFile;
    FILE* m_HtmlFile;
    bool m_TextFileTried;
    bool m_HtmlFileTried;
    bool m_HtmlClosed; // the page's closing tags are at the end of the file
    uint64_t m_StartTime;
    int m_Minutes;
    int m_Seconds;
    int m_Hundredths;
};
} // namespace Internal
} // namespace nbprv
