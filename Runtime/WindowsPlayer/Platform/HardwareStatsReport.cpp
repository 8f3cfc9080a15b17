#include "Runtime/WindowsPlayer/Platform/HardwareStatsReport.h"

#include <cstdio>
#include <cstring>

namespace
{
bool s_ReportPending = false;
} // namespace

// The player sends no hardware report: no statistics service is part of this build, so the
// machine flag is neither read nor set and nothing is posted.
void SendHardwareStatsReport() {}

void ReleaseHardwareStatsReport()
{
    s_ReportPending = false;
}

bool IsHardwareStatsReportPending()
{
    return s_ReportPending;
}

std::string EscapeReportValue(const std::string& text)
{
    static const char kEscaped[] = "@&;:<>=?\"'/\\!#%+";
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == ' ')
            result += '+';
        else if (byte < 32 || byte > 126 || std::strchr(kEscaped, c) != nullptr)
        {
            char buffer[4];
            std::snprintf(buffer, sizeof(buffer), "%%%02x", byte);
            result += buffer;
        }
        else
            result += c;
    }
    return result;
}
