#include "Runtime/Lighting/GraphicsSettings.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
struct GraphicsSettingsClassHooks
{
    static void Register() { GraphicsSettings::RegisterClass(); }
    GraphicsSettingsClassHooks()
    {
        RegisterInitializeClassCallback(GraphicsSettings::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_GraphicsSettingsClassHooks;
} // namespace

template <class TransferFunction> void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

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
    m_Deferred = BuiltinShaderSettings();
    m_DeferredReflections = BuiltinShaderSettings();
    m_LegacyDeferred = BuiltinShaderSettings();
    m_AlwaysIncludedShaders.clear();
    m_PreloadedShaders.clear();
}

int GraphicsSettings::StartGraphics()
{
    int resolved = 0;
    for (const PPtr<Object>& collection : m_PreloadedShaders)
        if (static_cast<Object*>(collection) != nullptr)
            ++resolved;
    return resolved;
}
