#pragma once
// A subscription the game can send (newsletter, tell-a-friend) and watch through its handlers.
#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
class ISubscriptionEventHandler;

class ISubscription : private NonCopyable
{
public:
    /* 0 */ virtual ~ISubscription() = default;
    /* 1 */ virtual void Send() = 0;
    /* 2 */ virtual bool WasSent() = 0;
    /* 3 */ virtual void Reset() = 0;
    /* 4 */ virtual void AddEventHandler(ISubscriptionEventHandler* handler) = 0;
    /* 5 */ virtual void RemoveEventHandler(ISubscriptionEventHandler* handler) = 0;
};
} // namespace nbx
