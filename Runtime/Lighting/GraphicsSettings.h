#pragma once
// The graphics settings: the shaders of the built-in deferred passes, the shaders kept in
// every build and the shader variant collections warmed up when graphics start. A global
// game manager in context slot 6.

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

class Shader;
class ShaderVariantCollection;
namespace Zelva
{
class Material;
}

struct BuiltinShaderSettings
{
    int32_t m_Mode = 1;
    PPtr<Shader> m_Shader;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    static bool MightContainPPtr() { return true; }
    static bool IsAnimationChannel() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Keeps a render loop's material slot on this shader when its active sub-shader has at
    // least `passCount` passes: an empty slot gets a new material, a material of another
    // shader is re-targeted. Too few passes log an error and leave the slot as it is; with no
    // shader nothing changes.
    void UpdateMaterial(Zelva::Material*& slot, int passCount) const;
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

    // The three modes become 1; shaders and lists stay.
    void SmartReset() override;
    // Engine graphics start: warms up each preloaded shader variant collection that resolves
    // (loading it when needed); null references are skipped. Answers how many were warmed.
    int WarmUpPreloadedShaders();

    // The class initialisation creates the cameras' render manager and then the halo manager;
    // the clean-up undoes both in reverse. Both live above this library: the start-up
    // installs them (null: nothing happens).
    static void InitializeClass();
    static void CleanupClass();
    static void SetClassHooks(void (*initialize)(), void (*cleanup)());

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    std::vector<PPtr<Shader>> m_AlwaysIncludedShaders;
    std::vector<PPtr<ShaderVariantCollection>> m_PreloadedShaders;
};
