#pragma once
// The graphics settings: the shaders of the built-in deferred passes, the shaders kept in
// every build and the shader variant collections warmed up when graphics start. A global
// game manager in context slot 6.

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

struct BuiltinShaderSettings
{
    int32_t m_Mode = 1;
    PPtr<Object> m_Shader;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    static bool MightContainPPtr() { return true; }
    static bool IsAnimationChannel() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class GraphicsSettings : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(GraphicsSettings, "GraphicsSettings", GlobalGameManager, 30, false, false)
public:
    enum
    {
        kSerializedVersion = 4
    };

    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void SmartReset() override;
    // Engine graphics start: warms up the preloaded shader variant collections (each
    // reference resolved, which loads it). Answers how many resolved.
    int StartGraphics();

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    std::vector<PPtr<Object>> m_AlwaysIncludedShaders;
    std::vector<PPtr<Object>> m_PreloadedShaders;
};
