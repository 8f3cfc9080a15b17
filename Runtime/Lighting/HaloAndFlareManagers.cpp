/*
 * Keeps the tables of halos and lens flares behind two process-wide managers. Halos are found by
 * searching for a stored handle, since deletion shifts the entries; a flare's handle is its index,
 * so deletion only marks the slot as free. Each camera's fade table runs parallel to the flare
 * slots and grows with them. The halo manager is created and destroyed by explicit calls, while
 * the flare manager appears on first use.
 */
#include "Runtime/Lighting/HaloAndFlareManagers.h"

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <cstddef>

namespace
{
HaloManager* s_HaloManager = nullptr;
FlareManager* s_FlareManager = nullptr;
const int kFlareMaterialHideFlags = 61;

// Clears the pointer too, so GetFlareManagerIfExists reports null afterwards and GetFlareManager
// can build a new manager.
void CleanupFlareManager(void*)
{
    delete s_FlareManager;
    s_FlareManager = nullptr;
}
} // namespace

// The last entry has the highest handle, so its handle plus 1 is unique in the table. With handles
// 1, 2 and 3, deleting 2 makes the next one 4, while deleting 3 makes the next one 3 again.
int HaloManager::AddHalo()
{
    HaloEntry entry;
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                             uint32_t layerMask)
{
    for (HaloEntry& entry : m_Halos)
        if (entry.handle == handle)
        {
            entry.position = position;
            entry.color = color;
            entry.size = size;
            entry.layerMask = layerMask;
            return;
        }
}

void HaloManager::DeleteHalo(int handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
        if (m_Halos[i].handle == handle)
        {
            m_Halos.erase(m_Halos.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

const HaloEntry* HaloManager::FindHalo(int handle) const
{
    for (const HaloEntry& entry : m_Halos)
        if (entry.handle == handle)
            return &entry;
    return nullptr;
}

HaloManager* GetHaloManager()
{
    return s_HaloManager;
}

void CreateHaloManager()
{
    if (s_HaloManager == nullptr)
        s_HaloManager = new HaloManager();
}

void DestroyHaloManager()
{
    delete s_HaloManager;
    s_HaloManager = nullptr;
}

// Without a script mapper or the shader, m_Material stays null, so GetMaterial can return null.
FlareManager::FlareManager()
{
    if (ScriptMapper* mapper = GetScriptMapper())
        if (Shader* shader = mapper->FindShader("Hidden/Internal-Flare"))
            m_Material = Zelva::Material::CreateMaterial(shader, kFlareMaterialHideFlags);
}

FlareManager::~FlareManager() = default;

// A reused slot keeps the previous flare's position, colour and other values until UpdateFlare
// overwrites them; a new slot starts from the defaults.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            // The slot may still hold the previous flare's fade, which would carry over to the new
            // one. Indexing by i relies on each fade table being as long as m_Flares.
            for (auto& camera : m_Cameras)
                camera.second[i] = 0.0f;
            return static_cast<int>(i);
        }
    m_Flares.push_back(FlareEntry());
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return static_cast<int>(m_Flares.size()) - 1;
}

void FlareManager::UpdateFlare(int handle, int32_t flareInstanceID, const Vector3f& position,
                               bool directional, float brightness, const ColorRGBAf& color, float fadeSpeed,
                               uint32_t ignoreLayers)
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Flares.size())
        return;
    FlareEntry& entry = m_Flares[static_cast<size_t>(handle)];
    entry.flareInstanceID = flareInstanceID;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::DeleteFlare(int handle)
{
    if (handle >= 0 && static_cast<size_t>(handle) < m_Flares.size())
        m_Flares[static_cast<size_t>(handle)].used = false;
}

const FlareEntry* FlareManager::FindFlare(int handle) const
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Flares.size() ||
        !m_Flares[static_cast<size_t>(handle)].used)
        return nullptr;
    return &m_Flares[static_cast<size_t>(handle)];
}

int FlareManager::GetFlareCount() const
{
    int count = 0;
    for (const FlareEntry& entry : m_Flares)
        count += entry.used ? 1 : 0;
    return count;
}

void FlareManager::AddCamera(const Camera& camera)
{
    std::vector<float>& fades = m_Cameras[&camera];
    // Sized to all slots, free ones included, to stay parallel to m_Flares. Registering a camera
    // again resets its fades to 0.
    fades.assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    m_Cameras.erase(&camera);
}

// The returned table stays in place until its camera is removed, but AddFlare can reallocate its
// elements, so pointers into it should not be kept.
std::vector<float>* FlareManager::GetFadeTable(const Camera& camera)
{
    auto found = m_Cameras.find(&camera);
    return found != m_Cameras.end() ? &found->second : nullptr;
}

FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
    {
        s_FlareManager = new FlareManager();
        // Outlives the manager: one created again after the clean-up does not register the
        // callback a second time.
        static bool s_CleanupRegistered = false;
        if (!s_CleanupRegistered)
        {
            s_CleanupRegistered = true;
            StartupCallbackRegistry::Register(nullptr, &CleanupFlareManager, 0);
        }
    }
    return *s_FlareManager;
}

FlareManager* GetFlareManagerIfExists()
{
    return s_FlareManager;
}
