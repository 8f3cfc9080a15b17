#pragma once
// Statistics events of the game and of the library.
#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
class IReporting : private NonCopyable
{
public:
    /* 0 */ virtual ~IReporting() = default;
    // data is a zero-terminated JSON value; it is queued with the local time and sent in batches.
    /* 1 */ virtual void ReportEvent(const char* data) = 0;
};
} // namespace nbx
