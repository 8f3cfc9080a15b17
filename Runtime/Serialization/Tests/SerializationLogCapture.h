#pragma once
// Collects the messages logged while a test runs (the handler is installed once per
// process; each capture starts from an empty list).

#include "Runtime/Foundation/Log/LogControl.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace serialtest
{
inline std::vector<std::string>& CapturedMessages()
{
    static std::vector<std::string> messages;
    static bool installed = false;
    if (!installed)
    {
        installed = true;
        AddLogHandler(
            [](LogType, const char* format, va_list args)
            {
                va_list copy;
                va_copy(copy, args);
                int length = vsnprintf(nullptr, 0, format, copy);
                va_end(copy);
                std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
                vsnprintf(text.data(), text.size() + 1, format, args);
                // The writer ends each entry with its own line breaks.
                while (!text.empty() && text.back() == '\n')
                    text.pop_back();
                CapturedMessages().push_back(text);
            });
    }
    return messages;
}

struct LogCapture
{
    LogCapture() { CapturedMessages().clear(); }
    const std::vector<std::string>& Messages() const { return CapturedMessages(); }
};
} // namespace serialtest
