/*
 * Transfers the graphics settings to and from storage, keeps render-loop materials on the
 * configured shaders and warms up the listed shader variant collections. A static object registers
 * the class callbacks during static initialisation. Those callbacks go through two replaceable
 * hooks, so a hook has to be set before its callback runs to have an effect.
 */
#include "Runtime/Lighting/GraphicsSettings.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <cstdio>

namespace
{
const int kBuiltinMaterialHideFlags = 61;

void (*s_InitializeHook)() = nullptr;
void (*s_CleanupHook)() = nullptr;

struct GraphicsSettingsClassHooks
{
    static void Register() { GraphicsSettings::RegisterClass(); }
    GraphicsSettingsClassHooks()
    {
        RegisterInitializeClassCallback(GraphicsSettings::GetClassIDStatic(), &Register,
                                        &GraphicsSettings::InitializeClass, nullptr,
                                        &GraphicsSettings::CleanupClass);
    }
} s_GraphicsSettingsClassHooks;
} // namespace

template <class TransferFunction> void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

// A shader without a ShaderLab shader is treated like one with too few passes. With a passCount of
// 2, a one-pass shader logs the error and a material already in the slot keeps its old shader.
void BuiltinShaderSettings::UpdateMaterial(Zelva::Material*& slot, int passCount) const
{
    Shader* shader = m_Shader;
    if (shader == nullptr)
        return;
    if (shader->GetShaderLabShader() != nullptr && shader->GetPassCount() >= passCount)
    {
        // SetShader is skipped when the material already uses this shader, so repeated calls do no
        // extra work.
        if (slot == nullptr)
            slot = Zelva::Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
        else if (static_cast<Object*>(slot->GetShader()) != shader)
            slot->SetShader(shader);
        return;
    }
    char message[128];
    snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.",
             passCount);
    ErrorStringObject(message, shader->GetInstanceID());
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

// The names and the order are part of the stored form, so changing the fields also affects how
// data already saved is read back.
template <class TransferFunction> void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

void GraphicsSettings::SmartReset()
{
    GlobalGameManager::SmartReset();
    m_Deferred.m_Mode = 1;
    m_DeferredReflections.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
}

// Counts references, not distinct collections: one listed twice is warmed and counted twice. A
// list with one null, one that does not resolve and one good reference gives 1.
int GraphicsSettings::WarmUpPreloadedShaders()
{
    int warmed = 0;
    for (const PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
    {
        if (reference.IsNull())
            continue;
        // Dereferencing loads the collection through the persistent manager when needed.
        if (ShaderVariantCollection* collection = reference)
        {
            collection->WarmUp();
            ++warmed;
        }
    }
    return warmed;
}

void GraphicsSettings::InitializeClass()
{
    if (s_InitializeHook != nullptr)
        s_InitializeHook();
}

void GraphicsSettings::CleanupClass()
{
    if (s_CleanupHook != nullptr)
        s_CleanupHook();
}

// Replaces both hooks at once and calls neither; passing null turns a hook off.
void GraphicsSettings::SetClassHooks(void (*initialize)(), void (*cleanup)())
{
    s_InitializeHook = initialize;
    s_CleanupHook = cleanup;
}
