// Registration of the procedural-material classes and the hooks they install in the lower
// modules (texture reloads, the material's per-renderer copy, the loading code).

#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

namespace
{
// Connects the procedural-material code to the modules below it, which reach it only through
// function pointers. RegisterProceduralMaterialClasses registers the three classes and hands out
// the small adapters defined here. The two system adapters look the SubstanceSystem up on each
// call, so they may run while none exists: processing then reads false and an update does nothing.
bool SubstanceIsProcessing()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr && system->IsProcessing();
}

void SubstanceUpdate(bool stopping)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(stopping);
}

// Returns null for a material that is not procedural, so the caller can tell that no procedural
// copy was made.
Zelva::Material* CloneProceduralMaterial(Zelva::Material& source)
{
    ProceduralMaterial* procedural = dynamic_zelva_object_cast<ProceduralMaterial>(&source);
    return procedural != nullptr ? procedural->CloneForInstance() : nullptr;
}

void RegisterArchiveClass()
{
    SubstanceArchive::RegisterClass();
}
void RegisterMaterialClass()
{
    ProceduralMaterial::RegisterClass();
}
void RegisterTextureClass()
{
    ProceduralTexture::RegisterClass();
}
} // namespace

void RegisterProceduralMaterialClasses()
{
    // The class callbacks are registered once per process; the class registrations and hook
    // assignments further down are repeated on every call.
    static bool s_Hooked = false;
    if (!s_Hooked)
    {
        s_Hooked = true;
        RegisterInitializeClassCallback(SubstanceArchive::GetClassIDStatic(), &RegisterArchiveClass, nullptr,
                                        nullptr, nullptr);
        // The SubstanceSystem's creation and destruction are tied to the ProceduralMaterial class
        // alone, so the other two entries pass no such functions.
        RegisterInitializeClassCallback(ProceduralMaterial::GetClassIDStatic(), &RegisterMaterialClass,
                                        &CreateSubstanceSystem, nullptr, &DestroySubstanceSystem);
        RegisterInitializeClassCallback(ProceduralTexture::GetClassIDStatic(), &RegisterTextureClass, nullptr,
                                        nullptr, nullptr);
    }
    SubstanceArchive::RegisterClass();
    ProceduralMaterial::RegisterClass();
    ProceduralTexture::RegisterClass();
    SetReloadAllProceduralMaterialsFunction(&ReloadAllProceduralMaterialsNow);
    Zelva::Material::SetInstanceCloneFunction(&CloneProceduralMaterial);
    PreloadManager::SubstanceHooks hooks;
    hooks.isProcessing = &SubstanceIsProcessing;
    hooks.update = &SubstanceUpdate;
    PreloadManager::SetSubstanceHooks(hooks);
}
