#pragma once
// Forward UI and subscription notifications to the game's delegates 11 to 17. The handle the
// game holds is the object's address, and it is the first argument of every delegate call.
#include "Plugin/kernel/Host/ISubscriptionEventHandler.h"
#include "Plugin/kernel/Host/IUIEventHandler.h"

namespace nbx
{
class ZelvaUIEventHandler : public IUIEventHandler
{
public:
    void OnDismissed() override;
    void OnButtonClicked(const char* name) override;
};

class ZelvaSubscriptionEventHandler : public ISubscriptionEventHandler
{
public:
    void OnSubscriptionStarted() override;
    void OnSubscriptionSucceeded() override;
    void OnSubscriptionFailed(const char* message) override;
    void OnSubscriptionCancelled() override;
    void OnSubscriptionReset() override;
};
} // namespace nbx
