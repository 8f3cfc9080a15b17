#pragma once
// Tests: every message logged in this process since the first call, each without the line
// breaks the writer ends entries with. The handler is installed once; a test clears the
// list where it starts counting.

#include "Runtime/Foundation/Log/LogControl.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace logcapture
{
inline std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    static bool installed = false;
    if (!installed)
    {
        installed = true;
        AddLogHandler(
            [](LogType, const char* format, va_list args)
            {
                va_list copy;
                va_copy(copy, args);
                const int length = vsnprintf(nullptr, 0, format, copy);
                va_end(copy);
                std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
                vsnprintf(text.data(), text.size() + 1, format, args);
                while (!text.empty() && text.back() == '\n')
                    text.pop_back();
                Lines().push_back(std::move(text));
            });
    }
    return lines;
}

// Whether a captured line holds the text.
inline bool Has(const std::string& text)
{
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace logcapture
