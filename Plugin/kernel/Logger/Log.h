#pragma once
// The kernel's log entry points. Each call is one record with the caller's source file, line,
// qualified function name ("nbprv::AsyncTask::RunAsync"), a level printed with the record, and
// a printf-style message.
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class IStreamWriter;

#if defined(__GNUC__)
#define NB_LOG_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define NB_LOG_PRINTF_FORMAT(fmt, args)
#endif

void LogError(const char* file, int line, const char* function, int level, const char* format, ...)
    NB_LOG_PRINTF_FORMAT(5, 6);
void LogWarning(const char* file, int line, const char* function, int level, const char* format, ...)
    NB_LOG_PRINTF_FORMAT(5, 6);
void LogMessage(const char* file, int line, const char* function, int level, const char* format, ...)
    NB_LOG_PRINTF_FORMAT(5, 6);
void LogTrace(const char* file, int line, const char* function, int level, const char* format, ...)
    NB_LOG_PRINTF_FORMAT(5, 6);
// Logs only when the condition is false.
void LogAssert(bool condition, const char* file, int line, const char* function, int level,
               const char* format, ...) NB_LOG_PRINTF_FORMAT(6, 7);

// Outputs a record can go to (the outputs mask).
struct LogOutput
{
    enum Type : int32_t
    {
        File = 1,
        Html = 2,
        Debug = 4,
        Stream = 8,
        Console = 16,
        Stdout = 32,
        All = 63,
    };
};

// Receives every record with the raw message. The letter is 'e', 'w', 'm', 't' or 'a'.
class ILogListener
{
public:
    virtual ~ILogListener() = default;
    virtual void OnLog(char kind, const char* file, int line, const char* function, int level,
                       const char* message) = 0;
};

void LogAddStream(const std::shared_ptr<IStreamWriter>& stream);
void LogRemoveStream(const std::shared_ptr<IStreamWriter>& stream);
void LogAddListener(const std::shared_ptr<ILogListener>& listener);
void LogRemoveListener(const std::shared_ptr<ILogListener>& listener);
void LogEnableOutputs(int32_t flags);
void LogDisableOutputs(int32_t flags);
int32_t LogGetOutputs();
// Fails (and changes nothing) once the text or HTML file is open.
bool LogSetName(const char* name);
nb::string LogGetName(); // "" when there is no logger
bool LogHasConsole();
void LogShowConsole(bool show);
bool LogIsConsoleVisible();
} // namespace nbprv
