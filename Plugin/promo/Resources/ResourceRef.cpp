#include "Plugin/promo/Resources/ResourceRef.h"

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"

namespace nbx
{
Resource* FindResource(const PromoContext* context, const nb::string& id)
{
    if (context == nullptr || context->GetResources() == nullptr)
        return nullptr;
    for (const std::shared_ptr<Resource>& resource : *context->GetResources())
    {
        if (resource && resource->GetId() == id)
            return resource.get();
    }
    return nullptr;
}

std::shared_ptr<const PromoContext> GetCurrentResources()
{
    Client* client = GetClient();
    if (client == nullptr || !client->GetPromoClient())
        return {};
    return client->GetPromoClient()->GetContext();
}

namespace Details
{
void ReportUnheldResource()
{
    nbprv::LogAssert(false, __FILE__, __LINE__, "nbx::BasicResourceRef::operator->", 0, "m_Resources");
}
} // namespace Details
} // namespace nbx
