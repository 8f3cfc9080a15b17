/*
 * Links the active lights into a circular list whose nodes live inside the lights, and serves
 * copies of their render records. The set is rebuilt only when the list has changed or when a
 * global counter, raised whenever a light's data goes stale, differs from the one last seen. The
 * manager does not own the lights.
 */
#include "Runtime/Lighting/LightManager.h"

#include "Runtime/Lighting/Light.h"

namespace
{
LightManager* s_LightManager = nullptr;
uint64_t s_LightRenderDataGeneration = 0;

// Clearing both pointers makes a second removal harmless.
void UnlinkLightNode(LightListNode& node)
{
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}
} // namespace

LightManager::LightManager()
{
    // An empty list is the head linked to itself, so linking and unlinking need no null checks.
    m_Head.previous = m_Head.next = &m_Head;
}

LightManager::~LightManager()
{
    // Lights may outlive the manager, so their nodes must not keep pointing at its head.
    while (!IsEmpty())
        UnlinkLightNode(*m_Head.next);
}

void LightManager::AddLight(Light& light)
{
    LightListNode& node = light.GetListNode();
    // Adding a listed light again moves it to the end instead of breaking the links.
    UnlinkLightNode(node);
    node.light = &light;
    node.previous = m_Head.previous;
    node.next = &m_Head;
    m_Head.previous->next = &node;
    m_Head.previous = &node;
    m_RecordsStale = true;
}

void LightManager::RemoveLight(Light& light)
{
    if (light.GetListNode().IsLinked())
        m_RecordsStale = true;
    UnlinkLightNode(light.GetListNode());
}

LightRenderRecords LightManager::GetRenderRecords()
{
    if (m_RecordsStale || m_RecordsGeneration != s_LightRenderDataGeneration)
    {
        std::vector<LightRenderData> records;
        for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
            records.push_back(node->light->GetRenderData());
        m_Records = LightRenderRecords(std::move(records));
        m_RecordsStale = false;
        m_RecordsGeneration = s_LightRenderDataGeneration;
    }
    return m_Records;
}

int LightManager::GetLightCount() const
{
    int count = 0;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

std::vector<Light*> LightManager::GetAllLights() const
{
    std::vector<Light*> lights;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        lights.push_back(node->light);
    return lights;
}

std::vector<Light*> LightManager::GetLights(int type, int layer) const
{
    std::vector<Light*> lights;
    // Shifting a 32-bit mask by a layer outside 0 to 31 would be undefined.
    if (layer < 0 || layer > 31)
        return lights;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        if (node->light->GetType() == type && ((node->light->GetCullingMask() >> layer) & 1u) != 0)
            lights.push_back(node->light);
    return lights;
}

void NoteLightRenderDataChanged()
{
    ++s_LightRenderDataGeneration;
}

LightManager* GetLightManager()
{
    return s_LightManager;
}

void CreateLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = new LightManager();
}

void DestroyLightManager()
{
    delete s_LightManager;
    s_LightManager = nullptr;
}
