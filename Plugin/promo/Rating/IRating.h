#pragma once
// The rating prompt and its remembered answer.
#include "Plugin/kernel/Host/DisplayTypes.h"
#include "Plugin/kernel/Network/Uri.h"

namespace nbx
{
class IRating : private NonCopyable
{
public:
    /* 0 */ virtual ~IRating() = default;
    /* 1 */ virtual void Rate() = 0;
    /* 2 */ virtual void ShowRatePrompt() = 0;
    /* 3 */ virtual bool WasRated() = 0;
    /* 4 */ virtual void Reset() = 0;
    /* 5 */ virtual nbprv::Uri GetRateUrl() = 0;
};
} // namespace nbx
