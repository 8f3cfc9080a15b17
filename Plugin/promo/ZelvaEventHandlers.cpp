/*
 * Passes UI and subscription notifications on to the game, one delegate call per method. The table
 * is read at each call, so slots replaced later take effect with the next notification; the slots
 * must be filled before the first one, and text pointers are handed on uncopied.
 */
#include "Plugin/promo/ZelvaEventHandlers.h"

#include "Plugin/promo/ZelvaDelegates.h"

namespace nbx
{
void ZelvaUIEventHandler::OnDismissed()
{
    ZelvaDelegates::Get().OnUIDismissed(this);
}

void ZelvaUIEventHandler::OnButtonClicked(const char* name)
{
    ZelvaDelegates::Get().OnUIButtonClicked(this, name);
}

void ZelvaSubscriptionEventHandler::OnSubscriptionStarted()
{
    ZelvaDelegates::Get().OnSubscriptionStarted(this);
}

void ZelvaSubscriptionEventHandler::OnSubscriptionSucceeded()
{
    ZelvaDelegates::Get().OnSubscriptionSucceeded(this);
}

void ZelvaSubscriptionEventHandler::OnSubscriptionFailed(const char* message)
{
    ZelvaDelegates::Get().OnSubscriptionFailed(this, message);
}

void ZelvaSubscriptionEventHandler::OnSubscriptionCancelled()
{
    ZelvaDelegates::Get().OnSubscriptionCancelled(this);
}

void ZelvaSubscriptionEventHandler::OnSubscriptionReset()
{
    ZelvaDelegates::Get().OnSubscriptionReset(this);
}
} // namespace nbx
