#pragma once
// Notifications of a subscription (newsletter, tell-a-friend); each one is ignored by default.
#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
class ISubscriptionEventHandler : private NonCopyable
{
public:
    /* 0 */ virtual ~ISubscriptionEventHandler() = default;
    // Sending began.
    /* 1 */ virtual void OnSubscriptionStarted() {}
    /* 2 */ virtual void OnSubscriptionSucceeded() {}
    /* 3 */ virtual void OnSubscriptionFailed(const char* message) {}
    /* 4 */ virtual void OnSubscriptionCancelled() {}
    // The subscription was reset.
    /* 5 */ virtual void OnSubscriptionReset() {}
};
} // namespace nbx
