#pragma once
// Collects the messages logged while a test runs (the handler is installed once per
// process; each capture starts from an empty list).

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <string>
#include <vector>

namespace serialtest
{
inline std::vector<std::string>& CapturedMessages()
{
    return logcapture::Lines();
}

struct LogCapture
{
    LogCapture() { CapturedMessages().clear(); }
    const std::vector<std::string>& Messages() const { return CapturedMessages(); }
};
} // namespace serialtest
