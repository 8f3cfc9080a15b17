#include "Runtime/Lighting/LightManager.h"

#include "Runtime/Lighting/Light.h"

namespace
{
LightManager* s_LightManager = nullptr;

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
    m_Head.previous = m_Head.next = &m_Head;
}

LightManager::~LightManager()
{
    while (!IsEmpty())
        UnlinkLightNode(*m_Head.next);
}

void LightManager::AddLight(Light& light)
{
    LightListNode& node = light.GetListNode();
    UnlinkLightNode(node);
    node.light = &light;
    node.previous = m_Head.previous;
    node.next = &m_Head;
    m_Head.previous->next = &node;
    m_Head.previous = &node;
}

void LightManager::RemoveLight(Light& light)
{
    UnlinkLightNode(light.GetListNode());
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
    if (layer < 0 || layer > 31)
        return lights;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        if (node->light->GetType() == type && ((node->light->GetCullingMask() >> layer) & 1u) != 0)
            lights.push_back(node->light);
    return lights;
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
