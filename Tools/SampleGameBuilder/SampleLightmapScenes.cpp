// The first scene's lightmaps and scene loader, and the second build scene "level0".
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Tools/SampleGameBuilder/ManyObjects.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"

#include <filesystem>

namespace samplebuilder
{
namespace
{
// A 4 x 4 lightmap texture and a lightmap manager holding it in the given lightmaps mode.
LightmapSettings* AddSampleLightmapManager(FileBuilder& file, const char* textureName, int lightmapsMode)
{
    Texture2D* lightmap = Make<Texture2D>();
    lightmap->SetName(textureName);
    lightmap->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
    file.Add(lightmap);
    LightmapSettings* settings = Make<LightmapSettings>();
    LightmapData data;
    data.lightmap = PPtr<Texture2D>(lightmap);
    settings->SetLightmaps({data});
    settings->SetLightmapsMode(lightmapsMode);
    file.Add(settings);
    return settings;
}
} // namespace

// The first scene's lightmaps (one, mode 1), with the GI system one real-time GI system, and
// "Sample Scene Loader", whose script loads the second build scene additively when it starts.
void AddSampleLightmapScene(FileBuilder& file, MonoManager& scripting, bool giSystem)
{
    LightmapSettings* settings = AddSampleLightmapManager(file, "Sample Lightmap", 1);
    // One real-time GI system in one atlas; the scene ships no GI folder, so the player reports
    // the missing data and runs on without it, and renderers outside the system render as before.
    if (giSystem)
    {
        GISceneMapping& mapping = settings->GetGISceneMapping();
        GISystemInformation system;
        system.inputSystemHash = StringToHash128("5a17e000000000000000000000000001");
        system.radiositySystemHash = StringToHash128("3f5a17e0000000000000000000000001");
        mapping.systems.push_back(system);
        GISystemAtlasInformation atlas;
        atlas.atlasSize = 16;
        atlas.atlasHash = StringToHash128("a7105a17e0000000000000000000001");
        mapping.systemAtlases.push_back(atlas);
    }
    MonoScript* script = Make<MonoScript>();
    script->SetName("SampleSceneLoader");
    script->Init("", "SampleSceneLoader", "", kSampleGameAssemblyName, false);
    scripting.GetMonoScriptManager().RegisterRuntimeScript(*script);
    file.Add(script);
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Scene Loader");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    behaviour->SetScriptReference(script->GetInstanceID());
    go->AddComponentInternal(behaviour);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int i = 0; i < go->GetComponentCount(); ++i)
        file.Add(go->GetComponentPtrAtIndex(i));
}

// The second build scene "level0" (one lightmap in the given mode, a root object and
// manyObjects more) and its shared assets "sharedassets1.assets".
bool WriteSampleSecondScene(const fs::path& folder, int manyObjects, int lightmapsMode, std::string& error)
{
    FileBuilder scene;
    AddSampleLightmapManager(scene, "Sample Second Lightmap", lightmapsMode);
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Second Scene Root");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    go->SetActiveBitInternal(true);
    scene.Add(go);
    scene.Add(transform);
    for (Object* object : MakeManyObjects(manyObjects))
        scene.Add(object);
    const bool sceneWritten = scene.Write((folder / "level0").string());
    scene.DestroyAll();
    FileBuilder shared;
    TextAsset* text = Make<TextAsset>();
    text->SetName("Sample Second Notes");
    text->SetScript("The second scene's shared assets.\n");
    shared.Add(text);
    const bool sharedWritten = shared.Write((folder / "sharedassets1.assets").string());
    shared.DestroyAll();
    if (!sceneWritten || !sharedWritten)
    {
        error = "cannot write the second scene in " + folder.string();
        return false;
    }
    return true;
}
} // namespace samplebuilder
