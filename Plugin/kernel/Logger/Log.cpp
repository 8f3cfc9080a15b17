/*
 * Forwards each free logging call to the one LoggerImpl of the process. The variadic entry points
 * differ only in the kind number they pass to LogRecord, which hands the argument list on
 * unformatted. Every function fetches the logger anew and holds a shared reference until it
 * returns, so a release on another thread cannot destroy it in mid-call. The fetch creates the
 * logger on first use and comes back empty on a thread that is already inside it, so each function
 * has an answer for that case.
 */
#include "Plugin/kernel/Logger/Log.h"

#include "Plugin/kernel/Logger/Console.h"
#include "Plugin/kernel/Logger/LoggerImpl.h"

namespace nbprv
{
namespace
{
using Internal::LoggerImpl;

// Kinds run from 0 to 4 (error, warning, message, trace, assert) and index the letter and HTML
// tables of the logger. The caller owns the argument list: it starts it before and ends it after
// this call.
void LogRecord(const char* file, int line, const char* function, int kind, int level, const char* format,
               va_list arguments)
{
    if (std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance())
        logger->Log(file, line, function, kind, level, format, arguments);
}
} // namespace

void LogError(const char* file, int line, const char* function, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogRecord(file, line, function, 0, level, format, arguments);
    va_end(arguments);
}

void LogWarning(const char* file, int line, const char* function, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogRecord(file, line, function, 1, level, format, arguments);
    va_end(arguments);
}

void LogMessage(const char* file, int line, const char* function, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogRecord(file, line, function, 2, level, format, arguments);
    va_end(arguments);
}

void LogTrace(const char* file, int line, const char* function, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogRecord(file, line, function, 3, level, format, arguments);
    va_end(arguments);
}

void LogAssert(bool condition, const char* file, int line, const char* function, int level,
               const char* format, ...)
{
    if (condition)
        return;
    va_list arguments;
    va_start(arguments, format);
    LogRecord(file, line, function, 4, level, format, arguments);
    va_end(arguments);
}

void LogAddStream(const std::shared_ptr<IStreamWriter>& stream)
{
    if (std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance())
        logger->AddStream(stream);
}

void LogRemoveStream(const std::shared_ptr<IStreamWriter>& stream)
{
    // A call made from inside a listener or stream finds no logger and changes nothing, so the
    // lists never change while a record walks them.
    if (std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance())
        logger->RemoveStream(stream);
}

void LogAddListener(const std::shared_ptr<ILogListener>& listener)
{
    if (std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance())
        logger->AddListener(listener);
}

void LogRemoveListener(const std::shared_ptr<ILogListener>& listener)
{
    if (std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance())
        logger->RemoveListener(listener);
}

void LogEnableOutputs(int32_t flags)
{
    if (std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance())
        logger->EnableOutputs(flags);
}

void LogDisableOutputs(int32_t flags)
{
    if (std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance())
        logger->DisableOutputs(flags);
}

int32_t LogGetOutputs()
{
    std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance();
    // The mask 0 stands for no logger as well as for all outputs switched off.
    return logger ? logger->GetOutputs() : 0;
}

bool LogSetName(const char* name)
{
    std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance();
    return logger ? logger->SetName(name) : false;
}

nb::string LogGetName()
{
    std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance();
    return logger ? logger->GetName() : nb::string();
}

bool LogHasConsole()
{
    std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance();
    return logger && logger->GetConsole();
}

void LogShowConsole(bool show)
{
    std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance();
    // The logger can exist without a console, so both are tested before the console is used.
    if (logger && logger->GetConsole())
        logger->GetConsole()->Show(show);
}

bool LogIsConsoleVisible()
{
    std::shared_ptr<LoggerImpl> logger = LoggerImpl::GetInstance();
    return logger && logger->GetConsole() && logger->GetConsole()->IsVisible();
}
} // namespace nbprv
