/*
 * Turns the scene's stored occlusion bytes into a tome handle that the settings object owns, and
 * copies them back out when writing. Reading goes through LoadTome, which lets go of the old
 * handle first. The renderer scene is marked dirty after a load, and again at cleanup when it is
 * still using this tome.
 */
#include "Runtime/LightingEffects/SceneSettings.h"

#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/LightingEffects/OcclusionPortal.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <type_traits>

SceneSettings::SceneSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

SceneSettings::~SceneSettings()
{
    ReleaseTome();
}

void SceneSettings::ReleaseTome()
{
    if (m_Tome == nullptr)
        return;
    if (IUmbra* umbra = GetIUmbra())
        umbra->DestroyOcclusionData(m_Tome);
    m_Tome = nullptr;
}

void SceneSettings::LoadTome(const dynamic_array<uint8_t>& bytes)
{
    ReleaseTome();
    // Empty bytes stand for a scene without baked occlusion and leave the handle null.
    if (bytes.size() != 0)
        if (IUmbra* umbra = GetIUmbra())
            m_Tome = umbra->LoadTome(bytes.data(), bytes.size());
}

template <class TransferFunction> void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (transfer.IsWriting() && m_Tome != nullptr)
        if (IUmbra* umbra = GetIUmbra())
        {
            // The tome is one contiguous block starting at its handle.
            const uint8_t* block = reinterpret_cast<const uint8_t*>(m_Tome);
            bytes.assign(block, block + umbra->GetTomeSize(m_Tome));
        }
    // With no tome the array is written empty, and reading that back clears any tome held before.
    transfer.Transfer(bytes, "m_PVSData");
    transfer.Align();
    if (transfer.IsReading())
    {
        // A safe read of data that lacks the property keeps the current tome instead of replacing
        // it with nothing.
        bool present = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            present = transfer.DidReadLastProperty();
        if (present)
            LoadTome(bytes);
    }
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SceneSettings)

void SceneSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    LevelGameManager::AwakeFromLoad(mode);
    if (RendererSceneExists())
        GetRendererScene().SetOcclusionDirty();
}

void SceneSettings::MainThreadCleanup()
{
    // This must come before ReleaseTome, which nulls the handle that the comparison needs.
    if (m_Tome != nullptr && RendererSceneExists() && GetRendererScene().GetOcclusionData() == m_Tome)
        GetRendererScene().SetOcclusionDirty();
    ReleaseTome();
    LevelGameManager::MainThreadCleanup();
}

SceneSettings* GetSceneSettings()
{
    return GetManagerOfSlot<SceneSettings>(ManagerContext::kSceneSettings);
}
