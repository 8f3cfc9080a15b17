#include "Plugin/promo/CrossPromotion/PromoClient.h"

#include <algorithm>

#include "Plugin/kernel/Logger/Log.h"

namespace nbx
{
namespace
{
using ListenerList = std::vector<std::pair<const void*, PromoClient::Listener>>;

void RemoveKey(ListenerList& list, const void* key)
{
    list.erase(
        std::remove_if(list.begin(), list.end(), [key](const auto& entry) { return entry.first == key; }),
        list.end());
}
} // namespace

std::shared_ptr<PromoClient> PromoClient::Create(const char* clientId)
{
    std::shared_ptr<PromoClient> client(new PromoClient());
    if (!client->Initialize(clientId))
        return {};
    return client;
}

PromoClient::~PromoClient()
{
    Finalize();
}

bool PromoClient::Initialize(const char* clientId)
{
    if (clientId == nullptr || clientId[0] == 0)
        return false;
    m_ClientId = clientId;
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::Initialize", 0, "PromoClient: Created.");
    return true;
}

void PromoClient::Finalize()
{
    if (m_Finalized || m_ClientId.empty())
        return;
    m_Finalized = true;
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::Finalize", 0, "PromoClient: Finalizing...");
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::Finalize", 0, "PromoClient: Finalized.");
}

void PromoClient::Refresh()
{
    m_ConfigRetries = kRetryLimit;
    m_PackageRetries = kRetryLimit;
}

void PromoClient::AddConfigListener(const void* key, Listener callback)
{
    nbprv::ScopedCriticalSection guard(m_ListenerLock);
    m_ConfigListeners.emplace_back(key, std::move(callback));
}

void PromoClient::RemoveConfigListener(const void* key)
{
    nbprv::ScopedCriticalSection guard(m_ListenerLock);
    RemoveKey(m_ConfigListeners, key);
}

void PromoClient::AddContextListener(const void* key, Listener callback)
{
    nbprv::ScopedCriticalSection guard(m_ListenerLock);
    m_ContextListeners.emplace_back(key, std::move(callback));
}

void PromoClient::RemoveContextListener(const void* key)
{
    nbprv::ScopedCriticalSection guard(m_ListenerLock);
    RemoveKey(m_ContextListeners, key);
}

void PromoClient::NotifyConfigListeners()
{
    ListenerList copy;
    {
        nbprv::ScopedCriticalSection guard(m_ListenerLock);
        copy = m_ConfigListeners;
    }
    for (const auto& entry : copy)
        if (entry.second)
            entry.second();
}

void PromoClient::NotifyContextListeners()
{
    ListenerList copy;
    {
        nbprv::ScopedCriticalSection guard(m_ListenerLock);
        copy = m_ContextListeners;
    }
    for (const auto& entry : copy)
        if (entry.second)
            entry.second();
}
} // namespace nbx
